#!/usr/bin/env python3
"""Lists every co_await written inside a conditional expression (?:, && or ||).

g++ 12 miscompiles such an await when the awaited task has not ended yet: the coroutine runs on
past the suspension, and the task's end later resumes a frame that is gone (seen as a
use-after-free of the coroutine's locals). Await into a local inside an `if` instead.

Usage: check-coawait.py ROOT [ROOT...]: every *.cpp and *.h under the roots, the build folders
skipped. Prints `path:line: co_await inside a conditional expression` for each and exits 1 when
there is any.
"""

import os
import re
import sys

SKIP_DIRS = {"build", ".git", "corpus"}
# The headers that open a statement's own parentheses: what is inside them is the condition, and
# the expression the await belongs to ends there.
STATEMENT_HEADS = {"if", "while", "switch", "for", "catch"}
IDENT = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")


def blank_comments_and_literals(text):
    """The text with comments and string and character literals made spaces (line breaks kept)."""
    out = list(text)
    i = 0
    n = len(text)

    def blank(start, end):
        for k in range(start, end):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            blank(i, end)
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            blank(i, end)
            i = end
        elif c == "R" and i + 1 < n and text[i + 1] == '"' and not (i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_") and text[i - 1] not in "u8LU"):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            blank(i + 1, end)
            i = end
        elif c in "\"'":
            # a digit separator (1'000) is no literal
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() and (i + 2 >= n or text[i + 2] != "'"):
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            blank(i + 1, j)
            i = j + 1
        else:
            i += 1
    return "".join(out)


def word_before(code, index):
    """The identifier that ends just before `index` (spaces skipped), or ''."""
    j = index - 1
    while j >= 0 and code[j].isspace():
        j -= 1
    end = j + 1
    while j >= 0 and (code[j].isalnum() or code[j] == "_"):
        j -= 1
    return code[j + 1:end]


def is_logical(code, index):
    """Whether the `&&` at `index` is the logical operator, not a forwarding reference (`auto &&x`,
    `T &&value` in a declaration or a lambda's parameters)."""
    before = word_before(code, index)
    if before in ("auto", "const") or code[:index].rstrip().endswith(">"):
        return False
    after = IDENT.match(code, len(code[:index + 2]) + (len(code[index + 2:]) - len(code[index + 2:].lstrip())))
    if after and before:
        rest = code[after.end():].lstrip()
        # `Type &&name =`, `Type &&name)` or `Type &&name,` declares a name
        if rest[:1] in ("=", ")", ",", ";", "{", ":") and not rest.startswith("=="):
            return False
    return True


def operators_at_level(code, start, end):
    """Whether code[start:end] has ?, && or || outside nested brackets."""
    depth = 0
    i = start
    while i < end:
        c = code[i]
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
        elif depth == 0:
            if c == "?":
                return True
            if code.startswith("||", i):
                return True
            if code.startswith("&&", i) and is_logical(code, i):
                return True
        i += 1
    return False


def in_conditional(code, position):
    """Whether the co_await at `position` is inside a conditional expression: its own expression or
    one it is an operand of (through calls and grouping parentheses) has ?, && or ||."""
    while True:
        # left: to the expression's start, or the bracket it sits in
        depth = 0
        left = position
        opener = None
        while left > 0:
            c = code[left - 1]
            if c in ")]":
                depth += 1
            elif c in "([":
                if depth == 0:
                    opener = left - 1
                    break
                depth -= 1
            elif depth == 0 and c in ";{},":
                break
            left -= 1
        # right: to the expression's end, or the bracket that closes
        depth = 0
        right = position
        while right < len(code):
            c = code[right]
            if c in "([":
                depth += 1
            elif c in ")]":
                if depth == 0:
                    break
                depth -= 1
            elif depth == 0 and c in ";{},":
                break
            right += 1
        if operators_at_level(code, left, right):
            return True
        if opener is None or word_before(code, opener) in STATEMENT_HEADS:
            return False
        position = opener


def check(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    code = blank_comments_and_literals(text)
    found = []
    for match in re.finditer(r"\bco_await\b", code):
        if in_conditional(code, match.start()):
            found.append(code.count("\n", 0, match.start()) + 1)
    return found


def main(roots):
    failures = 0
    for root in roots:
        paths = [root] if os.path.isfile(root) else []
        for folder, dirs, files in os.walk(root):
            dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("build"))
            paths += [os.path.join(folder, f) for f in sorted(files) if f.endswith((".cpp", ".h"))]
        for path in paths:
            for line in check(path):
                print(f"{os.path.relpath(path, root if os.path.isdir(root) else os.path.dirname(root))}:{line}: "
                      "co_await inside a conditional expression")
                failures += 1
    if failures:
        print(f"{failures} co_await(s) inside a conditional expression: await into a local first")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["."]))

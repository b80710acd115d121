#!/usr/bin/env bash
# Fails when a tracked C++ source isn't formatted with the repository's .clang-format, listing
# the files. Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-14}
bad=()
while IFS= read -r -d '' file; do
    if ! "$format" --dry-run --Werror "$file" >/dev/null 2>&1; then
        bad+=("$file")
    fi
done < <(git ls-files -z -- '*.cpp' '*.h' ':!:tests/data/**' ':!:**/tests/data/**')
if ((${#bad[@]})); then
    echo "Not formatted with clang-format (.clang-format):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi

// A clipboard owner that misbehaves the ways real ones do, for the tests and benchmarks of our
// clipboard reads. It takes CLIPBOARD (or the selection named by --selection) on $DISPLAY, prints
// "ready" and then serves requests according to its mode until it is killed:
//
//   normal           answers TARGETS (UTF8_STRING, text/html) and the data at once
//   silent           never answers anything
//   slow-targets MS  answers TARGETS after MS milliseconds, then the data at once
//   no-data N        answers TARGETS with N formats, never any data
//   dies             answers TARGETS, exits at the first data request
//   huge BYTES       answers TARGETS, sends UTF8_STRING as an INCR transfer of BYTES bytes
//                    announced as a few bytes only
//   exits-listing    at the TARGETS request gives up the selection, answers it and exits: the
//                    data requests that follow find no owner
//   manager          the session's clipboard manager (with --selection CLIPBOARD_MANAGER): at a
//                    SAVE_TARGETS request it reads the clipboard's text, owns the clipboard with
//                    it, prints "saved <text>" and answers; then serves that text
//   hold             prints "asked TARGETS" at the TARGETS request and answers it (and then
//                    the data, as normal) only once a line comes on its standard input
//
// Plain xcb, single-threaded; it waits in its own process, which is the point.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

xcb_connection_t *c = nullptr;

xcb_atom_t atom(const char *name) {
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

void notify(const xcb_selection_request_event_t &request, xcb_atom_t property) {
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request.time;
    event.requestor = request.requestor;
    event.selection = request.selection;
    event.target = request.target;
    event.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

// The clipboard's text, read onto `window` within 2 s (the manager's read of a quitting owner).
std::optional<std::string> readClipboardText(xcb_window_t window) {
    const xcb_atom_t clipboard = atom("CLIPBOARD"), utf8 = atom("UTF8_STRING"), into = atom("_SAVED");
    xcb_convert_selection(c, window, clipboard, utf8, into, XCB_CURRENT_TIME);
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (!event) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline || xcb_connection_has_error(c))
                return std::nullopt;
            pollfd socket{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&socket, 1, int(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count()));
            continue;
        }
        const bool answer = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
                            reinterpret_cast<xcb_selection_notify_event_t *>(event)->selection == clipboard;
        const bool refused =
            answer && reinterpret_cast<xcb_selection_notify_event_t *>(event)->property == XCB_ATOM_NONE;
        std::free(event);
        if (refused)
            return std::nullopt;
        if (!answer)
            continue; // nothing else matters meanwhile
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 1, window, into, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        if (!reply)
            return std::nullopt;
        std::string text(static_cast<const char *>(xcb_get_property_value(reply)),
                         std::size_t(xcb_get_property_value_length(reply)));
        std::free(reply);
        return text;
    }
}

// Waits for the requestor to delete `property` on `window` (the INCR handshake).
bool awaitDelete(xcb_window_t window, xcb_atom_t property) {
    for (;;) {
        xcb_generic_event_t *event = xcb_wait_for_event(c);
        if (!event)
            return false;
        const bool deleted = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                             reinterpret_cast<xcb_property_notify_event_t *>(event)->window == window &&
                             reinterpret_cast<xcb_property_notify_event_t *>(event)->atom == property &&
                             reinterpret_cast<xcb_property_notify_event_t *>(event)->state == XCB_PROPERTY_DELETE;
        std::free(event);
        if (deleted)
            return true;
    }
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string selectionName = "CLIPBOARD";
    if (args.size() >= 2 && args[0] == "--selection") {
        selectionName = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) {
        std::fprintf(stderr, "usage: HostileOwner [--selection NAME] MODE [ARG]\n");
        return 2;
    }
    const std::string mode = args[0];
    const long argument = args.size() > 1 ? std::atol(args[1].c_str()) : 0;

    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t selection = atom(selectionName.c_str());
    const xcb_atom_t targets = atom("TARGETS");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const xcb_atom_t incr = atom("INCR");
    const xcb_atom_t saveTargets = atom("SAVE_TARGETS");
    std::string saved; // the manager's

    std::vector<xcb_atom_t> offered{targets, utf8, atom("text/html")};
    if (mode == "no-data")
        for (long i = 3; i <= argument; ++i)
            offered.push_back(atom(("application/x-hostile-" + std::to_string(i)).c_str()));

    xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    if (!owns) {
        std::fprintf(stderr, "not the owner\n");
        return 1;
    }
    std::printf("ready %d %u\n", int(getpid()), unsigned(window));
    std::fflush(stdout);

    // A slow owner's TARGETS answers, each due at its time; the owner goes on taking requests
    // meanwhile, as a busy application does.
    struct Due {
        xcb_selection_request_event_t request;
        xcb_atom_t property;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Due> due;
    const auto answerTargets = [&](const xcb_selection_request_event_t &request, xcb_atom_t property) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                            std::uint32_t(offered.size()), offered.data());
        notify(request, property);
    };
    for (;;) {
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c))
                return 0;
            const auto now = std::chrono::steady_clock::now();
            while (!due.empty() && due.front().at <= now) {
                answerTargets(due.front().request, due.front().property);
                due.erase(due.begin());
            }
            const int timeout =
                due.empty() ? -1 : int(std::chrono::ceil<std::chrono::milliseconds>(due.front().at - now).count());
            pollfd socket{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&socket, 1, timeout);
            continue;
        }
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) {
            std::free(event);
            continue;
        }
        const xcb_selection_request_event_t request = *reinterpret_cast<xcb_selection_request_event_t *>(event);
        std::free(event);
        const xcb_atom_t property = request.property ? request.property : request.target;
        if (mode == "manager" && request.target == saveTargets) {
            const std::optional<std::string> text = readClipboardText(window);
            if (!text) {
                notify(request, XCB_ATOM_NONE);
                continue;
            }
            saved = *text;
            xcb_set_selection_owner(c, window, atom("CLIPBOARD"), XCB_CURRENT_TIME);
            std::printf("saved %s\n", saved.c_str());
            std::fflush(stdout);
            notify(request, property);
            continue;
        }
        if (mode == "silent")
            continue;
        if (request.target == targets) {
            if (mode == "slow-targets") {
                due.push_back(
                    {request, property, std::chrono::steady_clock::now() + std::chrono::milliseconds(argument)});
                continue;
            }
            if (mode == "hold") {
                std::printf("asked TARGETS\n");
                std::fflush(stdout);
                char line[64];
                if (!std::fgets(line, sizeof line, stdin))
                    return 0;
            }
            if (mode == "exits-listing") {
                // Given up first, so a request after the answer finds no owner.
                xcb_set_selection_owner(c, XCB_WINDOW_NONE, request.selection, XCB_CURRENT_TIME);
                answerTargets(request, property);
                std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
                return 0;
            }
            answerTargets(request, property);
            continue;
        }
        if (mode == "no-data")
            continue;
        if (mode == "dies")
            return 0;
        if (mode == "huge" && request.target == utf8) {
            // Announced small, then far more than any reader should keep.
            const std::uint32_t announced = 16;
            const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &events);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32, 1, &announced);
            notify(request, property);
            const std::string chunk(256 * 1000, 'x');
            long sent = 0;
            bool going = awaitDelete(request.requestor, property);
            while (going && sent < argument) {
                const long size = std::min(long(chunk.size()), argument - sent);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, utf8, 8, std::uint32_t(size),
                                    chunk.data());
                xcb_flush(c);
                sent += size;
                going = awaitDelete(request.requestor, property);
            }
            if (going) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, utf8, 8, 0, nullptr);
                xcb_flush(c);
            }
            continue;
        }
        if (mode == "manager" && request.target == utf8) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, utf8, 8,
                                std::uint32_t(saved.size()), saved.data());
            notify(request, property);
            continue;
        }
        if (mode != "manager" && (request.target == utf8 || request.target == offered[2])) {
            const char *text = request.target == utf8 ? "from the owner" : "<b>from the owner</b>";
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                std::uint32_t(std::strlen(text)), text);
            notify(request, property);
            continue;
        }
        notify(request, XCB_ATOM_NONE);
    }
}

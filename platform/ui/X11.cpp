// What the layer asks of the X server on Qt's own connection: the real state of the mouse
// buttons, releases that a window manager's grab kept from the program, and detectable
// auto-repeat. Off X11 every call does nothing.
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
// The XKB header names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include "ui/Internal.h"

namespace {
// Null unless Qt runs on its xcb platform; the functions below test for this and return false. The
// connection belongs to Qt and must not be closed here.
xcb_connection_t* Connection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

struct TPointer
{
    xcb_window_t Root = 0;
    int RootX = 0, RootY = 0, WinX = 0, WinY = 0;
    std::uint16_t Mask = 0;
};

// Waits for the server's answer. On failure p stays unchanged; on success the reply, which xcb
// allocates with malloc, is copied and freed.
bool QueryPointer(xcb_connection_t* c, xcb_window_t window, TPointer& p)
{
    xcb_query_pointer_reply_t* r =
        xcb_query_pointer_reply(c, xcb_query_pointer(c, window), nullptr);
    if (!r)
        return false;
    p.Root = r->root;
    p.RootX = r->root_x;
    p.RootY = r->root_y;
    p.WinX = r->win_x;
    p.WinY = r->win_y;
    p.Mask = r->mask;
    std::free(r);
    return true;
}

struct TButtonBit
{
    Qt::MouseButton Button;
    std::uint8_t Detail;
    std::uint16_t Mask;
};

// Ties Qt's buttons to X's button numbers and state bits. Buttons missing from this table are
// neither reported as held nor released.
constexpr TButtonBit ButtonBits[] = {
    {Qt::LeftButton, 1, XCB_BUTTON_MASK_1},
    {Qt::MiddleButton, 2, XCB_BUTTON_MASK_2},
    {Qt::RightButton, 3, XCB_BUTTON_MASK_3},
};
} // namespace

// Buttons is written only on success, so on false the caller must use another source.
bool X11HeldButtons(QWidget* Window, Qt::MouseButtons& Buttons)
{
    xcb_connection_t* c = Connection();
    if (!c || !Window)
        return false;
    TPointer p;
    if (!QueryPointer(c, static_cast<xcb_window_t>(Window->winId()), p))
        return false;
    Buttons = Qt::NoButton;
    // The mask also carries modifier keys, which are ignored here. With the bits of buttons 1 and
    // 3 set, the result is left and right.
    for (const TButtonBit& b : ButtonBits)
        if (p.Mask & b.Mask)
            Buttons |= b.Button;
    return true;
}

bool X11SendButtonReleases(QWidget* Window, Qt::MouseButtons Buttons)
{
    xcb_connection_t* c = Connection();
    if (!c || !Window || Buttons == Qt::NoButton)
        return false;
    const auto window = static_cast<xcb_window_t>(Window->winId());
    TPointer p;
    if (!QueryPointer(c, window, p))
        return false;
    // An X release event's state describes the buttons just before it, so those about to be
    // released are added first. For left and right with nothing held, the first event has detail 1
    // and both bits, the second detail 3 and only the right bit.
    std::uint16_t held = p.Mask;
    for (const TButtonBit& b : ButtonBits)
        if (Buttons & b.Button)
            held |= b.Mask;
    for (const TButtonBit& b : ButtonBits) {
        if (!(Buttons & b.Button))
            continue;
        // X events are 32 bytes on the wire, whatever their structure's size.
        char bytes[32] = {};
        auto* e = reinterpret_cast<xcb_button_release_event_t*>(bytes);
        e->response_type = XCB_BUTTON_RELEASE;
        e->detail = b.Detail;
        e->time = XCB_CURRENT_TIME;
        e->root = p.Root;
        e->event = window;
        e->child = XCB_NONE;
        e->root_x = static_cast<int16_t>(p.RootX);
        e->root_y = static_cast<int16_t>(p.RootY);
        e->event_x = static_cast<int16_t>(p.WinX);
        e->event_y = static_cast<int16_t>(p.WinY);
        e->state = held;
        e->same_screen = 1;
        held &= static_cast<std::uint16_t>(~b.Mask);
        // An empty event mask sends it to the window's own client, Qt.
        xcb_send_event(c, 0, window, 0, bytes);
    }
    // xcb buffers requests, so without the flush the events could wait unsent. True means they
    // were sent; Qt handles them later, from its event loop.
    xcb_flush(c);
    return true;
}

// Asks that a held key repeat as presses alone, with one release when it really comes up, instead
// of a release before each repeat.
bool X11DetectableAutoRepeat()
{
    xcb_connection_t* c = Connection();
    if (!c)
        return false;
    // The server has to agree to XKB on this connection before it takes other XKB requests. A
    // failed request gives a null reply, which free accepts.
    xcb_xkb_use_extension_reply_t* use = xcb_xkb_use_extension_reply(
        c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
    const bool supported = use && use->supported;
    std::free(use);
    if (!supported)
        return false;
    const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    // The flag is passed twice, first as the bit to change and then as its new value. It applies
    // to this connection alone.
    xcb_xkb_per_client_flags_reply_t* flags = xcb_xkb_per_client_flags_reply(
        c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr);
    // The reply holds the flags now in effect, so a server that did not grant the request is
    // noticed.
    const bool granted = flags && (flags->value & flag);
    std::free(flags);
    return granted;
}

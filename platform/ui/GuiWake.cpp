/*
 * Turns wakes from other threads into handler calls through one eventfd counter: Wake adds 1 to
 * it, and the notifier in the GUI thread's event loop sees it become readable.
 */
#include "ui/GuiWake.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <QSocketNotifier>
#include <sys/eventfd.h>
#include <unistd.h>

#include "ui/Controls.h"

TGuiWake::TGuiWake(std::function<void()> Handler)
    : FFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), FHandler(std::move(Handler))
{
    if (FFd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd for a GUI wake");
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read);
    QObject::connect(FNotifier, &QSocketNotifier::activated, [this] {
        // Reading resets the counter before the handler runs, so a wake during the handler
        // triggers another call.
        std::uint64_t count;
        (void)!read(FFd, &count, sizeof count);
        // Qt cannot carry an exception out of a slot; a hand-over queue wakes again for the rest.
        try {
            FHandler();
        } catch (...) {
            HandleEventException();
        }
    });
}

TGuiWake::~TGuiWake()
{
    delete FNotifier;
    close(FFd);
}

void TGuiWake::Wake() noexcept
{
    const std::uint64_t one = 1;
    (void)!write(FFd, &one, sizeof one);
}

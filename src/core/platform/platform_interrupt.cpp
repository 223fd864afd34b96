// platform_interrupt.cpp: the stop request that a signal (Linux) or a console control event (Windows) records, as the
// operations see it; platform_interrupt_posix.cpp and platform_interrupt_windows.cpp catch it.
#include "platform_interrupt.h"
#include "seams/core_seams.h"

#include "platform_native.h"

namespace platform {

namespace native {
volatile std::sig_atomic_t interrupt_code = 0;
} // namespace native

bool interruptRequested() noexcept
{
    return native::interrupt_code != 0;
}

int interruptExitCode() noexcept
{
    return native::interrupt_code;
}

void checkInterrupt(const std::string& done)
{
    if (interruptRequested()) throw Interrupted(done);
}

} // namespace platform

void core_seams::resetInterrupts() noexcept
{
    platform::native::restoreInterruptHandling();
    platform::native::interrupt_code = 0;
}

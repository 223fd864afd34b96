// platform_process.cpp: what starting a program shares on every system (platform_process_posix.cpp and
// platform_process_windows.cpp start it).
#include "platform_process.h"

#include "platform_native.h"
#include "process_util.h"

namespace platform::native {

DetachOnExit::~DetachOnExit()
{
    if (m_stop) m_stop->detach();
}

} // namespace platform::native

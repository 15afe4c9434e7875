#pragma once
// Runs a blocking transfer off the GUI thread while the GUI thread waits in a local event loop:
// the windows keep painting, but no user input reaches them, so no command starts while a
// request is under way (only the progress box's Cancel is taken). The caller goes on, on its
// own thread, once the work has ended: callbacks keep their order and their thread.

#include <functional>

class IRequestProgress;

namespace RequestWaiter {

// How long a request runs before the progress box shows.
inline constexpr int DefaultSlowAfterMs = 2000;

// Runs Work and returns when it has ended, rethrowing what it threw. On the application's GUI
// thread the work runs on a thread of its own; elsewhere (no application, a worker thread) it
// simply runs here. Cancel must make Work end soon; it is called from the GUI thread when the
// user presses Cancel, and when the wait is cut short by the application quitting.
void Run(const std::function<void()>& Work, const std::function<void()>& Cancel, IRequestProgress* Progress,
         int SlowAfterMs = DefaultSlowAfterMs);

}  // namespace RequestWaiter

// The allocator module's process-wide state, and the replaced global operator new and delete
// (defined in AllocatorModule.cpp; every executable that links the framework takes them).
//
// operator new: while the manager itself is being built (or destroyed), the C run-time's malloc
// serves, so that the manager's construction never comes back into it; otherwise the manager is built when there
// is none and serves the request. operator delete: while the manager is being destroyed, the C
// run-time's free; otherwise the manager takes the block back, and when the module counter is 0
// the manager is destroyed afterwards (the next new builds a fresh one).
//
// Each program module adds 1 to the module counter during its static initialisation and at exit
// subtracts 1 and calls operator delete(null). While the counter is above 0 the manager is never
// destroyed, so it outlives every static object whose destructor releases memory.
//
// new answers null when memory runs out and never throws; the array, nothrow, sized and
// over-aligned forms all go the same way. How the program treats that:
// * Every new-expression of our code tests for null (the build passes -fcheck-new, so a failed
//   one yields null and constructs nothing) and answers as its contract says: false, null, id 0,
//   an empty handle, no value; a callback handed over is destroyed, never leaked. Tests make
//   chosen allocations fail through CAllocatorManager::FailAllocationsForTesting.
// * Process-wide tables that live until exit are built in static storage (NeverDestroyed), so
//   their making never depends on the heap.
// * Standard containers and strings cannot be told of a failure: they expect std::bad_alloc, and
//   the program is built never to throw it. Their exhaustion is fatal: the container uses the
//   null block and the process ends with an access fault there. The large buffers of outside
//   data (archive members and directories, the settings script) are raw blocks of the manager
//   instead, whose failure is answered.
//
// The manager pointer and the flags are globals without a lock (atomic only): the first new happens
// during static initialisation, before a second thread exists, and the manager is destroyed for
// good only at exit, after the program's threads have ended.
#pragma once

namespace Marrowstone::Base::Allocator {

class CAllocatorManager;

// The manager, built when there is none; null while it is being built or destroyed, and when it
// cannot be built.
CAllocatorManager* AcquireManager();
// The manager, or null when there is none or it is being destroyed.
CAllocatorManager* ManagerInService();
// The manager pointer as it stands (null before the first new and after a destruction).
CAllocatorManager* CurrentManager();
// How many managers this process has built so far.
unsigned long ManagersBuilt();

// Module bookkeeping. This program's module attaches itself during static initialisation and
// detaches in its exit hook; tests call these to take a process through its exit-time states.
int ModuleCounter();
// Adds 1 to the module counter.
void AttachModule();
// The exit hook: subtracts 1 from the module counter, then calls operator delete(null).
void DetachModule();

}  // namespace Marrowstone::Base::Allocator

#pragma once
// Waits for events instead of for a time. A test that shows that something does NOT happen
// waits for the event after which it would have happened: everything queued before the wait
// has been delivered (and what that queued in turn), or the processes that would have done it
// have ended. Every wait is bounded.
#include <string>

// Runs the event loop until everything posted so far has been delivered, then again for what
// that delivery posted, `rounds` times in all; socket and timer notices that are due are
// handled in the passes between. False when the bound (ms) ran out first.
bool QueueDrained(int rounds = 3, int boundMs = 5000);

// Waits until no process of this user runs the script at `path` (as its program or as the
// script a shell reads), the event loop running meanwhile. False when the bound ran out first.
bool NoProcessRuns(const std::string& path, int boundMs = 10000);

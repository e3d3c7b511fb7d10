#pragma once
// The check each test's cleanup makes: no quiet file operation left a status behind.

namespace tessevo::test {

// Fails the running test when an I/O status is still pending, naming its code, and clears it: a code
// nobody took would otherwise surface in whatever raising operation comes next, far from its cause.
void VerifyNoIoStatusPending();

}  // namespace tessevo::test

// Whether the calling thread's token is a member of the built-in
// Administrators group. A filtered token under user account control counts
// as not administrator.
#pragma once

bool IsAdministrator();

// Test flavours only (the library administrator_testseam, which the loopback
// game host and the test builds of both plug-ins link): Wine answers every
// membership test with yes, so tests choose the answer. -1 asks the system
// again, 0 answers no, 1 answers yes. A process started by a test (regsvr32,
// say) takes the answer from the environment variable
// VELMOR_TEST_ADMINISTRATOR ("0" or "1") when no answer was set here. The
// shipped build has neither, and a shipped binary that called this would not
// link.
void SetAdministratorAnswerForTesting(int answer);

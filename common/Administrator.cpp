/*
 * Decides whether the process counts as administrator. Outside test builds it always asks Windows
 * whether the token holds the built-in Administrators group. In builds with
 * VELMOR_ADMINISTRATOR_TEST_SEAM, an answer chosen through SetAdministratorAnswerForTesting wins
 * first, then one from the environment variable, and the system decides only when neither gives 0
 * or 1.
 */
#include "Administrator.h"

#include <windows.h>

namespace {

bool AskSystem() {
  SID_IDENTIFIER_AUTHORITY ntAuthority = {SECURITY_NT_AUTHORITY};
  PSID administrators = nullptr;
  // If the group's SID cannot be built, the answer is no.
  if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
    return false;
  }
  BOOL member = FALSE;
  bool asked = CheckTokenMembership(nullptr, administrators, &member) != FALSE;
  // The SID is freed before the result is read, so it is released whether or not the check
  // succeeded.
  FreeSid(administrators);
  return asked && member != FALSE;
}

#ifdef VELMOR_ADMINISTRATOR_TEST_SEAM

volatile LONG answerForTesting = -1;

int EnvironmentAnswer() {
  char value[8];
  DWORD length = GetEnvironmentVariableA("VELMOR_TEST_ADMINISTRATOR", value, sizeof value);
  // An unset variable gives 0. A value too long for the 8-char buffer gives the size it would
  // need. Both, and any text other than one character, leave the choice to the system.
  if (length != 1) return -1;
  if (value[0] == '0') return 0;
  if (value[0] == '1') return 1;
  return -1;
}

// The answer a test chose, or -1 when the system decides.
int ChosenAnswer() {
  LONG answer = answerForTesting;
  return answer >= 0 ? answer : EnvironmentAnswer();
}

#else

int ChosenAnswer() { return -1; }

#endif

}  // namespace

bool IsAdministrator() {
  int answer = ChosenAnswer();
  if (answer >= 0) return answer == 1;
  return AskSystem();
}

#ifdef VELMOR_ADMINISTRATOR_TEST_SEAM

void SetAdministratorAnswerForTesting(int answer) {
  // Any negative becomes -1 and any other nonzero 1, so 5 means yes. The interlocked write pairs
  // with the volatile read in ChosenAnswer.
  InterlockedExchange(&answerForTesting, answer < 0 ? -1 : (answer != 0 ? 1 : 0));
}

#endif

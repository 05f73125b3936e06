// setenv and unsetenv, which portable tests use to fix the program's environment, over the
// C runtime's _putenv_s; taken into every test source of the Windows build (-include).
// _putenv_s with an empty value removes the variable, so an empty value reads as unset.
#pragma once

#include <cstdlib>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

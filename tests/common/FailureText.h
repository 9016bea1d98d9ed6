#pragma once

#include "core/Errors.h"

#include <QString>

// The bare text of the failure that Body raises (FailureText of core/Errors.h),
// or an empty text when it raises none: for checking the Russian messages.
template <class F> QString FailureOf(F &&Body) {
  try {
    Body();
  } catch (const std::exception &e) {
    return FailureText(e);
  }
  return QString();
}

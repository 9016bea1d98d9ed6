#pragma once
// Failures of the program: exceptions carrying the user's Russian message.

#include <QString>
#include <exception>
#include <string>



// A failure whose message is shown to the user as it stands.
class ERvError : public std::exception {
public:
  explicit ERvError(const QString &message);
  const QString &Message() const noexcept { return FMessage; }
  const char *what() const noexcept override { return FUtf8.c_str(); }

protected:
  void SetMessage(const QString &message);

private:
  QString FMessage;
  std::string FUtf8;
};

// The assertion-failure form: the caught text followed by the source unit and
// line, e.g. "Выход за границы списка (core/IntList.cpp, line 120)".
// Text() keeps the bare text so callers and tests can compare it without the
// path and line.
class EAssertionFailed : public ERvError {
public:
  EAssertionFailed(const QString &text, const char *unit, int line);
  const QString &Text() const noexcept { return FText; }
  const QString &Unit() const noexcept { return FUnit; }
  int Line() const noexcept { return FLine; }

private:
  QString FText;
  QString FUnit;
  int FLine;
};

// Unit name as it appears in assertion texts: the path below src/.
QString UnitName(const char *file);

// The text of any failure, bare (without the unit and line of an assertion).
QString FailureText(const std::exception &e);

[[noreturn]] void RaiseAssertion(const QString &text, const char *file, int line);

// Runs body; any failure leaving it is raised again as an assertion failure
// naming this unit and line, carrying the caught text (an assertion failure
// passes through unchanged so the innermost place is kept).
template <class F>
decltype(auto) AssertGuard(const char *file, int line, F &&body) {
  try {
    return body();
  } catch (const EAssertionFailed &) {
    throw;
  } catch (const std::exception &e) {
    RaiseAssertion(FailureText(e), file, line);
  }
}



// Raises the assertion failure with this file and line.
#define RV_ASSERT_FAIL(text) ::RaiseAssertion((text), __FILE__, __LINE__)
// Raises the assertion failure with this file and line unless cond holds.
#define RV_ASSERT(cond, text)                                                  \
  do {                                                                         \
    if (!(cond))                                                               \
      ::RaiseAssertion((text), __FILE__, __LINE__);                        \
  } while (false)
// Wraps a body so that its failures leave as assertion failures of this place.
#define RV_GUARD(...) ::AssertGuard(__FILE__, __LINE__, [&]() -> decltype(auto) { __VA_ARGS__ })

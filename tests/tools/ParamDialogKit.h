#pragma once
// A scripted parameter dialog for the tools' tests: each ask takes the next
// answer (name=value lines, or Cancel) and is recorded with its request.

#include "tools/ParamDialog.h"

#include <QString>

#include <deque>
#include <optional>
#include <vector>

class TScriptedParamDialog {
public:
  TScriptedParamDialog() {
    ParamDialog() = [this](const TParamRequest &Request, TStringList &Result) { return Answer(Request, Result); };
  }
  ~TScriptedParamDialog() { ParamDialog() = nullptr; }
  TScriptedParamDialog(const TScriptedParamDialog &) = delete;
  TScriptedParamDialog &operator=(const TScriptedParamDialog &) = delete;

  // The next ask answers OK with these name=value lines (rows the script
  // leaves out come back with their preset, or empty).
  void Ok(const QStringList &Lines) { FAnswers.push_back(Lines); }
  // The next ask is cancelled.
  void Cancel() { FAnswers.push_back(std::nullopt); }

  std::vector<TParamRequest> Asked; // every request, in order

private:
  bool Answer(const TParamRequest &Request, TStringList &Result) {
    Asked.push_back(Request);
    if (FAnswers.empty())
      return false; // an ask nobody scripted is a Cancel
    std::optional<QStringList> a = FAnswers.front();
    FAnswers.pop_front();
    if (!a)
      return false;
    Result.Clear();
    // Every row of the structure, in its order, as the real dialog answers.
    for (int i = 1; i < Request.Struct.Count(); ++i) {
      const QString name = Request.Struct[i].section(QLatin1Char('\t'), 0, 0);
      if (name.isEmpty())
        continue;
      QString value = Request.Presets.Values(name);
      for (const QString &l : *a)
        if (l.section(QLatin1Char('='), 0, 0) == name)
          value = l.section(QLatin1Char('='), 1);
      Result.Add(name + QLatin1Char('=') + value);
    }
    return true;
  }

  std::deque<std::optional<QStringList>> FAnswers;
};

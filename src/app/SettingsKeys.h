#pragma once
// The program's settings keys: one row per key with its kind, default and
// range, in the order of the settings dialog's pages. The dialog shows these
// rows; at start InitSettingsDefaults runs the dialog's load and write steps
// over the store without showing anything, so that every key is present,
// within its range and in its stored form.

#include <QString>

#include <vector>

class TSettings;

enum class TSettingKind {
  Spin,  // 32-bit integer in [Min, Max], stored in decimal
  Check, // Boolean, stored as "-1" or "0"
  Edit,  // free text; an empty text is no key
};

struct TSettingKey {
  const char *Page;  // caption of the dialog page
  const char *Name;  // the key
  TSettingKind Kind;
  const char *Label; // caption of the control
  int Default = 0;   // Spin: the value; Check: 0 or 1
  int Min = 0;
  int Max = 0;
  const char *DefaultText = ""; // Edit
  // Kept in the secret store, never in the settings file.
  bool Secret = false;
};

// Every key, in dialog order.
const std::vector<TSettingKey> &SettingKeys();
// The row of Name (letter case ignored); null when none.
const TSettingKey *FindSettingKey(const QString &Name);

// Load step then write step over Store: a missing or empty spin or check key
// takes its default; a spin value is brought into its range; a check value is
// rewritten as "-1" or "0"; a value that does not convert takes the default;
// an edit key with a non-empty default is added when missing. Secret keys are
// left alone (see MoveSecretSettings).
void InitSettingsDefaults(TSettings &Store);

#pragma once
// The binding of a form's controls to the settings store (core/SettingsStore.h):
// a control is bound by its object name, the store line of that name holding
// its value. Bound kinds: spin box, check box, check list (a list widget with
// checkable items; item i under the name, U+0008 and i), line edit, colour box
// (TColorBox, its Tag the default colour), radio group (a group box of radio
// buttons; the index of the checked one) and combo box (its index). Other
// widgets and unnamed ones are left alone.

class QWidget;
class TSettings;

// Controls -> store.
void GetFormControls(TSettings &Settings, QWidget *Form);
// Store -> controls, only where the store has a non-empty value (a colour box
// and the items of a check list always). A stored value that is no number
// where one is needed raises ERvError naming the key.
void SetFormControls(TSettings &Settings, QWidget *Form);

#pragma once
// Shared free routines: hexadecimal buffers, the file version number, the
// settings file path, tolerant number parsing, time texts, line-break escaping,
// text replacement, the field splitter of the project reader, buffered text
// writing and the project key. None keeps state between calls.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class TStringList;

// ---- hexadecimal buffers ----

// Two upper-case digits per byte in memory order; empty for null or Len <= 0.
QByteArray BytesToHexStr(const void *Data, int Len);
// Decodes the first Len byte pairs of Hex into Buf (Len 0 = all whole pairs)
// and removes them from the front of Hex, so calls read consecutive fields.
// Nothing happens when Hex holds fewer than Len pairs; a bad pair leaves Hex
// as it was (bytes before it are already in Buf).
void HexStrToBytes(QByteArray &Hex, void *Buf, int Len);

// ---- the program's version ----

// major * 2^48 + minor * 2^32 + release * 2^16 + build. The program file's
// version comes from the build's project version; any other file has none.
quint64 ProgramVersionNumber();
// "%d.%d.%d.%d" of the file's version; empty for a file without one.
QString FileVersionText(const QString &FileName);
// The file version number, 0 for a file without a version.
quint64 FileVersionNumber(const QString &FileName);
// Full path of the running program file.
QString ProgramFilePath();

// Path of the per-user settings file: <base>/<program name>/<program name>.ini,
// where base is APPDATA, else USERPROFILE, else the XDG config home, the
// first whose folder exists or is made (with its missing parents); never the
// program's own folder.
QString SettingsIniPath();

// ---- numbers in text ----

// The smallest (largest) number written anywhere in the text, as the text
// found; "" when there is none. Raises ERvError for a lone "-." candidate.
QString MinNumberInText(const QString &S);
QString MaxNumberInText(const QString &S);
// Text before the first "=", or the whole text.
QString NamePart(const QString &S);

// Tolerant parsers: empty or unreadable text gives the default.
// The text with "," turned into "." when that reads as a real number, else Default.
QString FloatTextDefault(const QString &S, const QString &Default);
// "," reads as "."; exactly "NAN" is NaN; otherwise the text must begin with a
// sign or a digit and read as a whole.
double StrToFloatDefault(const QString &S, double Default);
qint32 StrToIntDefault(const QString &S, qint32 Default);
qint64 StrToInt64Default(const QString &S, qint64 Default);
// true/false in any letter case, or a number (0 false, others true).
bool StrToBoolDefault(const QString &S, bool Default);

// ---- time ----

// Steady clock in nanoseconds, and its ticks per second.
qint64 ReadTimeStamp();
qint64 CpuFrequency();
// "h", "h:m", "h:m:s" or "d:h:m:s" (the last part may be fractional) as decimal
// text of whole seconds; "" when a part before a ":" is empty; raises ERvError
// "Неверный формат времени" for any other number of parts.
QString TimeTextToSeconds(const QString &S);
// "h:mm:ss" (WithSeconds) or "h:mm"; hours are not limited. For Secs >= 0.
QString SecondsToTimeText(qint32 Secs, bool WithSeconds);
QString SecondsToTimeTextHMS(qint32 Secs);

// ---- text ----

// Length of the longest common subsequence; 0 when the first PrefixLen
// characters differ. Work (cells 0..WorkHigh, owned by the caller) needs
// (len1 + 1) * (len2 + 1) cells, else the assertion "Требуется больше памяти".
qint32 LcsLength(const QString &S1, const QString &S2, int PrefixLen, qint32 *Work, qint64 WorkHigh);
// Writes Value into Count consecutive 32-bit cells (nothing for Count <= 0).
void FillDWords(void *Dest, qint64 Count, quint32 Value);
// Replaces Old by New until Old no longer occurs, each search from the start
// (so runs collapse: two blanks to one). When New itself contains Old, each
// search continues after the text just inserted, so the call ends.
QString ReplaceAll(const QString &S, const QString &Old, const QString &New);
// CR becomes U+001A, LF is dropped, then one U+001A at the very end is dropped.
QString EscapeLineBreaks(const QString &S);
// U+001A becomes CR.
QString UnescapeLineBreaks(const QString &S);
// Puts the TAB-delimited field starting at Index (1-based) into List as lines
// (U+001A read as a line break) and answers the position after its TAB; 0 and
// List untouched when Index is past the end of Line.
int SplitFileField(const QString &Line, TStringList &List, int Index);
// Writes the lines in Windows-1251 with CR LF. Goes through a temporary file:
// on failure ERvError is raised and the previous file stays whole.
void SaveStringsBuffered(const TStringList &List, const QString &FileName);
// Moves a file or folder to the trash; reports nothing.
void DeleteToRecycleBin(const QString &Path);
// True while a Shift key is held (user-interface thread only).
bool IsShiftDown();
// The project key: MD5 of the UTF-8 of the lower-cased text, 32 lower-case hex digits.
QString TextDigest(const QString &S);

#include "calc/DataLink.h"
#include "calc/SecretStore.h"

#include "core/Errors.h"
#include "core/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>

#include <algorithm>

namespace {

// Providers understood, by the start of their name (letter case ignored).
struct TProvider {
  const char *Prefix;
  const char *Driver;
};
constexpr TProvider Providers[] = {
  {"PostgreSQL", "QPSQL"}, {"PGNP", "QPSQL"},    {"MSDASQL", "QODBC"},
  {"SQLOLEDB", "QODBC"},   {"SQLNCLI", "QODBC"}, {"MSOLEDBSQL", "QODBC"},
  {"SQLite", "QSQLITE"},
};

[[noreturn]] void Fail(const QString &Why) { throw ERvError(Why); }

// name=value pairs of an init string; names in lower case, quotes removed.
QHash<QString, QString> InitProperties(const QString &Line) {
  QHash<QString, QString> props;
  for (const QString &part : Line.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const int eq = part.indexOf(QLatin1Char('='));
    if (eq <= 0)
      continue;
    QString value = part.mid(eq + 1).trimmed();
    if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\'')) && value.endsWith(value[0]))
      value = value.mid(1, value.size() - 2);
    props.insert(part.left(eq).trimmed().toLower(), value);
  }
  return props;
}

// The init string: the first line that is neither a section nor a comment.
QString InitString(const QString &Text) {
  for (QString line : Text.split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (!line.isEmpty() && !line.startsWith(QLatin1Char('[')) && !line.startsWith(QLatin1Char(';')))
      return line;
  }
  return QString();
}

} // namespace

TDataLink ReadDataLink(const QString &Name, const QString &ProjectDir) {
  TDataLink link;
  const QFileInfo info(QDir(ProjectDir).filePath(Name.trimmed()));
  link.FileName = info.absoluteFilePath();
  if (Name.trimmed().isEmpty() || !info.isFile())
    Fail(QStringLiteral("файл связи с данными не найден"));
  QFile f(link.FileName);
  if (!f.open(QIODevice::ReadOnly))
    Fail(QStringLiteral("файл связи с данными не читается"));
  const QByteArray bytes = f.read(1 << 16);
  // A SQLite database chosen in place of a link file is its own link: no
  // init string to write by hand for the commonest local store.
  if (bytes.startsWith(QByteArray("SQLite format 3\0", 16))) {
    link.Driver = QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(link.Driver))
      Fail(QStringLiteral("драйвер ") + link.Driver + QStringLiteral(" не установлен"));
    link.Database = link.FileName;
    return link;
  }
  const TTextEncoding enc = DetectBom(bytes);
  if (enc != TTextEncoding::Utf16LE && enc != TTextEncoding::Utf16BE)
    Fail(QStringLiteral("файл связи с данными не в кодировке UTF-16"));
  const QHash<QString, QString> props = InitProperties(InitString(DecodeText(bytes)));
  if (props.isEmpty())
    Fail(QStringLiteral("в файле связи с данными нет строки подключения"));
  const QString provider = props.value(QStringLiteral("provider"));
  for (const TProvider &p : Providers)
    if (provider.startsWith(QLatin1String(p.Prefix), Qt::CaseInsensitive)) {
      link.Driver = QLatin1String(p.Driver);
      break;
    }
  if (link.Driver.isEmpty())
    Fail(QStringLiteral("поставщик данных не поддерживается"));
  if (!QSqlDatabase::isDriverAvailable(link.Driver))
    Fail(QStringLiteral("драйвер ") + link.Driver + QStringLiteral(" не установлен"));
  link.HasPassword = props.contains(QStringLiteral("password")) || props.contains(QStringLiteral("pwd"));
  link.User = props.value(QStringLiteral("user id"));
  const QString source = props.value(QStringLiteral("data source"));
  const QString catalog = props.value(QStringLiteral("initial catalog"));
  if (link.Driver == QLatin1String("QSQLITE")) {
    if (source.isEmpty())
      Fail(QStringLiteral("не указан файл базы данных (Data Source)"));
    // A database file missing now is no fault of the link: polling opens it
    // on the circle after it is put back.
    link.Database = QFileInfo(QDir(ProjectDir).filePath(source)).absoluteFilePath();
  } else if (link.Driver == QLatin1String("QODBC") && provider.startsWith(QLatin1String("MSDASQL"), Qt::CaseInsensitive)) {
    link.Database = source;
    if (link.Database.isEmpty())
      Fail(QStringLiteral("не указан источник данных ODBC (Data Source)"));
  } else {
    QString host = source;
    const int colon = host.lastIndexOf(QLatin1Char(':')), comma = host.lastIndexOf(QLatin1Char(','));
    const int at = qMax(colon, comma);
    if (at > 0) {
      bool ok = false;
      const int port = host.mid(at + 1).toInt(&ok);
      if (!ok || port <= 0 || port > 65535)
        Fail(QStringLiteral("неверный порт сервера"));
      link.Port = port;
      host = host.left(at);
    }
    link.Host = host;
    link.Database = catalog;
    if (link.Host.isEmpty() || link.Database.isEmpty())
      Fail(QStringLiteral("не указаны сервер (Data Source) и база данных (Initial Catalog)"));
  }
  // The ODBC driver manager reads a name holding "=" as a connection string
  // (which may name a driver library to load) and one ending in ".dsn" as a
  // file: only a plain data source name is passed on.
  if (link.Driver == QLatin1String("QODBC")) {
    static const QString forbidden = QStringLiteral("[]{}(),;?*=!@\\");
    auto unsafe = [](const QString &S, const QString &Chars) {
      return std::any_of(S.cbegin(), S.cend(),
                         [&](QChar C) { return Chars.contains(C) || C.category() == QChar::Other_Control; });
    };
    if (link.Database.endsWith(QLatin1String(".dsn"), Qt::CaseInsensitive) || unsafe(link.Database, forbidden))
      Fail(QStringLiteral("неверное имя источника данных ODBC"));
    // The user goes into the connection string unquoted (the driver takes
    // no braces there).
    if (unsafe(link.User, QStringLiteral(";{}")))
      Fail(QStringLiteral("неверное имя пользователя ODBC"));
  }
  return link;
}

QString ReadDataLinkPassword(const QString &FileName) {
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly))
    return QString();
  const QHash<QString, QString> props = InitProperties(InitString(DecodeText(f.read(1 << 16))));
  return props.value(QStringLiteral("password"), props.value(QStringLiteral("pwd")));
}

QString OdbcQuotedValue(const QString &Value) {
  if (Value.isEmpty())
    return Value;
  QString v = Value;
  v.replace(QLatin1Char('}'), QStringLiteral("}}"));
  return QLatin1Char('{') + v + QLatin1Char('}');
}

QString SecretKey(const TDataLink &Link) {
  // Unit separators between the parts: no part can pass for two.
  const QChar sep(0x1F);
  return QStringLiteral("datalink") + sep + Link.Driver + sep + Link.Host.toLower() + sep +
         QString::number(Link.Port) + sep + Link.Database + sep + Link.User;
}

QString ServerText(const TDataLink &Link) {
  QString s;
  if (!Link.Host.isEmpty())
    s += QStringLiteral("сервер ") + Link.Host + (Link.Port > 0 ? QLatin1Char(':') + QString::number(Link.Port) : QString()) +
         QStringLiteral(", ");
  s += (Link.Driver == QLatin1String("QODBC") ? QStringLiteral("источник данных ") : QStringLiteral("база ")) +
       Link.Database + QStringLiteral(", драйвер ") + Link.Driver + QStringLiteral(" (файл связи ") +
       QFileInfo(Link.FileName).fileName() + QLatin1Char(')');
  return s;
}

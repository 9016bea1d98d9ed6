#include "core/AnsiDecode.h"
#include "core/TextCodec.h"

#include <gtest/gtest.h>

TEST(TextCodec, CyrillicRoundTripUsesWindows1251Bytes) {
  const QString text = QStringLiteral("Узел №5 «Ёлка» ёжик");
  const QByteArray bytes = StringToAnsi(text);
  EXPECT_EQ(bytes, QByteArray("\xD3\xE7\xE5\xEB \xB9\x35 \xAB\xA8\xEB\xEA\xE0\xBB \xB8\xE6\xE8\xEA"));
  EXPECT_EQ(AnsiToString(bytes), text);
}

TEST(TextCodec, EveryByteSurvivesARoundTrip) {
  QByteArray all;
  for (int b = 0; b < 256; ++b)
    all.append(static_cast<char>(b));
  EXPECT_EQ(StringToAnsi(AnsiToString(all)), all);
}

TEST(TextCodec, CharacterOutsideTheCodePageBecomesQuestionMark) {
  const QString text = QStringLiteral("a\u4E2Db\u00E9");
  EXPECT_EQ(StringToAnsi(text), QByteArray("a?b?"));
  EXPECT_FALSE(FitsAnsi(text));
  EXPECT_TRUE(FitsAnsi(QStringLiteral("Узел №5 «Ёлка»")));
  // Appending gives the same bytes after what the buffer holds.
  QByteArray out("x");
  AppendAnsi(out, text);
  AppendAnsi(out, QStringLiteral("Ё"));
  EXPECT_EQ(out, QByteArray("xa?b?\xA8"));
}

TEST(TextCodec, ByteOrderMarkChoosesTheDecoding) {
  int len = -1;
  EXPECT_EQ(DetectBom(QByteArray("\xEF\xBB\xBFx"), &len), TTextEncoding::Utf8);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(DetectBom(QByteArray("\xFF\xFE", 2), &len), TTextEncoding::Utf16LE);
  EXPECT_EQ(DetectBom(QByteArray("\xFE\xFF", 2), &len), TTextEncoding::Utf16BE);
  EXPECT_EQ(DetectBom(QByteArray("\xEF\xBB"), &len), TTextEncoding::Ansi);
  EXPECT_EQ(len, 0);

  EXPECT_EQ(DecodeText(QByteArray("\xEF\xBB\xBF") + QStringLiteral("Ж").toUtf8()), QStringLiteral("Ж"));
  EXPECT_EQ(DecodeText(QByteArray("\xFF\xFE\x16\x04", 4)), QStringLiteral("Ж"));
  EXPECT_EQ(DecodeText(QByteArray("\xFE\xFF\x04\x16", 4)), QStringLiteral("Ж"));
  EXPECT_EQ(DecodeText(QByteArray("\xC6")), QStringLiteral("Ж"));
}

// A mark doubled by a tool that added its own to a text that had one: every
// mark at the start goes, however many, so that a text written again (with
// its one mark) reads back as it was read. One inside the text stays.
TEST(TextCodec, EveryMarkAtTheStartIsDropped) {
  const QString text = QStringLiteral("[Раздел]\r\nk=a") + QChar(0xFEFF) + QStringLiteral("b\r\n");
  for (int marks : {1, 2, 3}) {
    const QString marked = QString(marks, QChar(0xFEFF)) + text;
    QByteArray utf16le;
    for (QChar c : marked)
      utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    SCOPED_TRACE(marks);
    EXPECT_EQ(DecodeText(marked.toUtf8()), text);
    EXPECT_EQ(DecodeText(utf16le), text);
  }
}

// Windows-1251 text may begin with the bytes of a byte-order mark ("яю" FF FE,
// "юя" FE FF, "п»ї" EF BB BF); the mark counts only when the whole rest is
// sound text in its encoding.
TEST(TextCodec, LeadingBytesAreAMarkOnlyForSoundText) {
  const QString utf16Text = QStringLiteral("[Раздел]\r\nk=v\r\n");
  QByteArray utf16le("\xFF\xFE"), utf16be("\xFE\xFF");
  for (QChar c : utf16Text) {
    utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
  }
  const struct {
    QByteArray Bytes;
    TTextEncoding Encoding;
  } cases[] = {
      {StringToAnsi(QStringLiteral("яю=1\r\n[S]\r\n")), TTextEncoding::Ansi},  // 8-bit line breaks
      {StringToAnsi(QStringLiteral("юяключ=2\r\n")), TTextEncoding::Ansi},
      {StringToAnsi(QStringLiteral("яю=12")), TTextEncoding::Ansi},            // odd length
      {StringToAnsi(QStringLiteral("п»їВид\r\n")), TTextEncoding::Ansi},       // not UTF-8
      {QByteArray("\xFF\xFE\x00\x00", 4), TTextEncoding::Ansi},                 // a NUL is no text
      {utf16le, TTextEncoding::Utf16LE},
      {utf16be, TTextEncoding::Utf16BE},
      {QByteArray("\xEF\xBB\xBF") + utf16Text.toUtf8(), TTextEncoding::Utf8},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Bytes.toHex().toStdString());
    EXPECT_EQ(DetectBom(c.Bytes), c.Encoding);
    if (c.Encoding == TTextEncoding::Ansi)
      EXPECT_EQ(DecodeText(c.Bytes), AnsiToString(c.Bytes));
    else
      EXPECT_EQ(DecodeText(c.Bytes), utf16Text);
  }
}

// What we write reads back as written: 8-bit bytes, unless they would read as
// another encoding; then UTF-8 with its mark.
TEST(TextCodec, WrittenTextReadsBackAsWritten) {
  const QString texts[] = {QStringLiteral("Узел\r\n"), QStringLiteral("яю=1\r\n"), QStringLiteral("п»їkey=1\r\n"),
                           QStringLiteral("юя"), QStringLiteral("п»ї\u4E2D\r\n")};
  for (const QString &t : texts) {
    SCOPED_TRACE(t.toStdString());
    EXPECT_EQ(DecodeText(EncodeText(t)), AnsiToString(StringToAnsi(t)));
  }
  EXPECT_EQ(EncodeText(QStringLiteral("яю=1\r\n")), StringToAnsi(QStringLiteral("яю=1\r\n")));
  EXPECT_EQ(EncodeText(QStringLiteral("п»їkey=1\r\n")),
            QByteArray("\xEF\xBB\xBF") + QStringLiteral("п»їkey=1\r\n").toUtf8());
}

// Runs of ASCII are widened in blocks: a Cyrillic byte anywhere in or after
// a block, at any length, decodes as it does on its own, and a string kept
// between fields (longer, then shorter) holds exactly the last field.
TEST(TextCodec, FieldsDecodedIntoAKeptStringReadAsEachByteAlone) {
  QString kept;
  for (int len : {40, 0, 1, 15, 16, 17, 31, 32, 33}) {
    for (int at = -1; at < len; ++at) {
      QByteArray bytes;
      for (int i = 0; i < len; ++i)
        bytes.append(i == at ? '\xD3' : char('0' + i % 40));
      QString expected;
      for (const char b : bytes)
        expected += AnsiToString(&b, 1);
      AnsiToString(bytes.constData(), bytes.size(), kept);
      EXPECT_EQ(kept, expected) << len << " " << at;
    }
  }
}

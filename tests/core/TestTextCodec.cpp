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
  EXPECT_EQ(StringToAnsi(QStringLiteral("a\u4E2Db\u00E9")), QByteArray("a?b?"));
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

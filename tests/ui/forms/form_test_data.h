// Small page definitions the form tests share: one text in the writer's own
// layout that uses every value kind and object flag, and helpers that spell
// binary data byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrawl::ui::forms::testdata {

// Every value kind, nested objects, each object flag, collections with and
// without item orders, a non-default resource header.
inline constexpr std::string_view kEveryKindText =
    "resource 'MAIN' $0030\n"
    "object Form1: TForm1\n"
    "  Left = 8\n"
    "  Top = int16 5\n"
    "  Width = int32 -100\n"
    "  Height = 300\n"
    "  Big = 5000000000\n"
    "  Small = int64 7\n"
    "  Ratio = 1.5\n"
    "  Whole = -0.0\n"
    "  Scale = single 0.25\n"
    "  Exact = double 0.1\n"
    "  When = date 45000.5\n"
    "  Price = currency -12.3456\n"
    "  Missing = double {000000000000F87F}\n"
    "  Odd = extended {00000000000000000100}\n"
    "  Caption = 'It''s'#13#10'ok'\n"
    "  Hint = ''\n"
    "  Title = wide 'abc'\n"
    "  Native = 'caf'#233' '#128512\n"
    "  Lone = #55296'x'\n"
    "  Utf = utf8 'x'#8364\n"
    "  Latin = short 'caf'#233\n"
    "  LongLatin = long 'a'\n"
    "  Align = alTop\n"
    "  Word = &True\n"
    "  Visible = True\n"
    "  Enabled = False\n"
    "  Parent = nil\n"
    "  Icon = {0102FF}\n"
    "  Font.Style = [fsBold, fsItalic]\n"
    "  Options = []\n"
    "  Items.Strings = (\n"
    "    'one'\n"
    "    2\n"
    "    (\n"
    "      3)\n"
    "    ())\n"
    "  Columns = <\n"
    "    item\n"
    "      Width = 5\n"
    "      Keys = (\n"
    "        a)\n"
    "    end\n"
    "    item [int16 3]\n"
    "      Caption = 'b'\n"
    "    end\n"
    "    item [-1]\n"
    "    end>\n"
    "  Bands = <>\n"
    "  inherited Panel1: TPanel [2]\n"
    "    object Label1: TLabel\n"
    "      Caption = 'x'\n"
    "    end\n"
    "  end\n"
    "  inline Frame1: TFrame1\n"
    "  end\n"
    "  inherited inline Frame2: TFrame2 [int32 1]\n"
    "  end\n"
    "  object TBevel\n"
    "  end\n"
    "end\n";

// A short string: its length byte, then the bytes.
inline std::string Short(std::string_view text) {
  return std::string(1, static_cast<char>(text.size())) + std::string(text);
}

// `count` bytes of `value`, little-endian.
inline std::string Little(uint64_t value, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// The 16-bit resource header around a stream.
inline std::string WithHeader(std::string_view stream, std::string_view name = "TFORM1", uint16_t flags = 0x1030) {
  return std::string("\xFF") + Little(10, 2) + std::string(name) + std::string(1, '\0') + Little(flags, 2) +
         Little(stream.size(), 4) + std::string(stream);
}

// A small stream: TForm1 "Form1" with Left = 8 (int8), Caption = 'Hi', and
// a child TLabel "Label1" without properties.
inline std::string SmallStream() {
  return std::string("TPF0") + Short("TForm1") + Short("Form1") + Short("Left") + "\x02\x08" + Short("Caption") +
         "\x06" + Short("Hi") + std::string(1, '\0') + Short("TLabel") + Short("Label1") + std::string(2, '\0') +
         std::string(1, '\0');
}

}  // namespace kestrawl::ui::forms::testdata

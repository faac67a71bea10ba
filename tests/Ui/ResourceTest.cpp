// The program's resources are the compiled resource script: on Windows they are read back from
// the executable's own resource section and compared, control by control, with the data the
// native build embeds from the same script; natively the layer serves that data.
#include <string>

#include "Platform/DialogTemplate.h"
#include "Platform/ResourceImage.h"
#include "Texts/UiTexts.h"
#include "common/TestSupport.h"

// The embedded resource table of the native build. DataEntry searches it, and the tests compare
// its entries with what the executable holds.
extern const Marrowstone::Resources::Image kSetupResources;

namespace {

namespace Tpl = Marrowstone::DialogTemplate;
namespace Res = Marrowstone::Resources;

// Linear search for an entry whose type and name are both numeric ids. Entries named by text never
// match, and nullptr means no such entry.
const Res::Entry* DataEntry(uint16_t type, uint16_t name) {
  for (size_t i = 0; i < kSetupResources.count; ++i) {
    const Res::Entry& e = kSetupResources.entries[i];
    if (!e.type.text && e.type.id == type && !e.name.text && e.name.id == name) return &e;
  }
  return nullptr;
}

std::string ProgramResource(uint16_t type, uint16_t name) {
  HMODULE self = GetModuleHandleA(nullptr);
  // FindResourceA takes the name before the type. A null module name gives the running executable.
  HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(name), MAKEINTRESOURCEA(type));
  // An empty result means that no resource was found; callers treat empty as failure, so a
  // zero-size resource would look the same.
  if (!found) return std::string();
  const char* data = static_cast<const char*>(LockResource(LoadResource(self, found)));
  return std::string(data, SizeofResource(self, found));
}

std::string Utf16ToCp932(const std::u16string& text) {
  // Only for messages and the checks below: the CP932 bytes the ...A functions give.
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) out += static_cast<char>(c);
    else out += "?";
  }
  return out;
}

std::string Describe(const Tpl::NameOrId& n) {
  // Ids print as "#" and the number, for example "#103"; names go through the lossy conversion
  // above.
  return n.isId ? "#" + std::to_string(n.id) : Utf16ToCp932(n.name);
}

TEST(ResourceTest, DialogTemplatesReadBackEqualTheEmbeddedData) {
  for (uint16_t id : {101, 104, 106}) {
    SCOPED_TRACE("template " + std::to_string(id));
    // Resource type 5 is RT_DIALOG; all three dialog templates must exist both in the table and in
    // the executable.
    const Res::Entry* entry = DataEntry(5, id);
    ASSERT_NE(entry, nullptr);
    const std::string program = ProgramResource(5, id);
    ASSERT_FALSE(program.empty()) << "FindResourceA found no template " << id;
    Tpl::Template fromProgram, fromData;
    ASSERT_TRUE(Tpl::Parse(program.data(), program.size(), fromProgram));
    ASSERT_TRUE(Tpl::Parse(entry->data, entry->size, fromData));
    // Every template must carry exactly this style, besides matching the embedded copy.
    EXPECT_EQ(fromProgram.style, 0x90C808C0u);
    EXPECT_EQ(fromProgram.style, fromData.style);
    EXPECT_EQ(fromProgram.caption, fromData.caption);
    EXPECT_EQ(fromProgram.pointSize, 10);
    EXPECT_EQ(fromProgram.typeface, fromData.typeface);
    EXPECT_EQ(fromProgram.cx, fromData.cx);
    EXPECT_EQ(fromProgram.cy, fromData.cy);
    ASSERT_EQ(fromProgram.items.size(), fromData.items.size());
    for (size_t i = 0; i < fromProgram.items.size(); ++i) {
      const Tpl::Item& a = fromProgram.items[i];
      const Tpl::Item& b = fromData.items[i];
      // The trace names the control's index and id, so a failing field points at one control.
      SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(static_cast<int>(a.id)));
      EXPECT_EQ(a.id, b.id);
      EXPECT_EQ(a.windowClass, b.windowClass) << Describe(a.windowClass);
      EXPECT_EQ(a.text, b.text) << Describe(a.text);
      EXPECT_EQ(a.style, b.style);
      EXPECT_EQ(a.exStyle, b.exStyle);
      EXPECT_EQ(a.x, b.x);
      EXPECT_EQ(a.y, b.y);
      EXPECT_EQ(a.cx, b.cx);
      EXPECT_EQ(a.cy, b.cy);
    }
    // After the field comparisons, a byte-for-byte check catches any difference outside the
    // compared fields.
    EXPECT_EQ(program, std::string(reinterpret_cast<const char*>(entry->data), entry->size))
        << "the bytes differ although every control is equal";
  }
}

TEST(ResourceTest, TemplatesHaveTheDialogsGeometryAndFont) {
  struct Case {
    uint16_t id;
    int16_t cx, cy;
    size_t controls;
  } cases[] = {{101, 243, 226, 10}, {104, 270, 177, 7}, {106, 346, 225, 10}};
  for (const Case& c : cases) {
    const std::string program = ProgramResource(5, c.id);
    Tpl::Template t;
    ASSERT_TRUE(Tpl::Parse(program.data(), program.size(), t)) << c.id;
    EXPECT_EQ(t.cx, c.cx) << c.id;
    EXPECT_EQ(t.cy, c.cy) << c.id;
    EXPECT_EQ(t.items.size(), c.controls) << c.id;
    // "ＭＳ Ｐゴシック": full-width M, S, space, full-width P, then ゴシック.
    EXPECT_EQ(t.typeface, u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF") << c.id;
  }
  // Bitmap statics name bitmap 103.
  const std::string menu = ProgramResource(5, 101);
  Tpl::Template t;
  ASSERT_TRUE(Tpl::Parse(menu.data(), menu.size(), t));
  // The first control of template 101 must be control 1013, whose text is the numeric id 103
  // rather than a string.
  EXPECT_EQ(t.items[0].id, 1013u);
  EXPECT_TRUE(t.items[0].text.isId);
  EXPECT_EQ(t.items[0].text.id, 103);
  // The low five bits of a static's style select its kind, and 0x0E is SS_BITMAP.
  EXPECT_EQ(t.items[0].style & 0x1Fu, 0x0Eu);
}

TEST(ResourceTest, BitmapManifestAndVersionAreThere) {
  // Types 2, 24 and 16 are RT_BITMAP, RT_MANIFEST and RT_VERSION. The bitmap is named 103 and the
  // other two are named 1, and each must equal its table entry byte for byte.
  for (uint16_t type : {2, 24, 16}) {
    uint16_t name = type == 2 ? 103 : 1;
    const Res::Entry* entry = DataEntry(type, name);
    ASSERT_NE(entry, nullptr) << type;
    EXPECT_EQ(ProgramResource(type, name),
              std::string(reinterpret_cast<const char*>(entry->data), entry->size))
        << "resource type " << type;
  }
  const std::string manifest = ProgramResource(24, 1);
  // The manifest must name the program, run it at the caller's level and depend on version 6 of
  // the common controls.
  EXPECT_NE(manifest.find("<description>Setup Execute</description>"), std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos);
}

TEST(ResourceTest, MissingResourcesFailWithWindowsErrors) {
  SetLastError(0xdead);
  // Id 4242 names neither a dialog nor a type. The two calls tell a missing name apart from a
  // missing type by their error codes.
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(4242), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  SetLastError(0xdead);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(4242)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // "#101" names id 101.
  EXPECT_NE(FindResourceA(nullptr, "#101", RT_DIALOG), nullptr);
}

}  // namespace

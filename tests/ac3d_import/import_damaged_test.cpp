// Damaged geometry and descriptor files through the importer: cut at every
// record boundary, every 64-bit word (sizes, offsets, type ids, counts)
// replaced by extreme values, bits flipped in the compressed form, wrong file
// types. Every import must give a group and a status line, or, for a file
// that does not load, no object, its error line and nothing added to the
// scene; never a breach of the host's contract. The sanitizer build checks the
// memory side.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/tm2file.h"
#include "tests/ac3d_import/import_host_support.h"

namespace {

using namespace orvex_ac3d_import_test;
using ac3d_standin::standin;

std::vector<uint8_t> Bytes(const std::string& path) { return orvex_test::ReadBytes(path); }

// Written to a new file and renamed over the old one: truncating a file in
// place is far slower on some file systems.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string fresh = path + ".new";
  {
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::rename(fresh, path);
}


class damaged_file_test : public import_host_test {
 protected:
  void SetUp() override {
    import_host_test::SetUp();
    scene_builder b;
    tmxglmaterial_impexp* textured = b.Material("textured", "glass");
    textured->texture_list.PushBackMove(MakeEntry("diffuse", "texture", 0.5f));
    textured->texture_list.PushBackMove(MakeEntry("specular", "spec"));
    tmxglmaterial_impexp* plain = b.Material("plain");
    tmxglgeometry_impexp& hull = b.Geometry("hull");
    hull.AppendPatch(MakePatch(textured, 2));
    hull.AppendPatch(MakePatch(plain, 1, false));
    b.Geometry("fin").AppendPatch(MakePatch(textured, 1));
    ASSERT_TRUE(b.scene.Save(tmstring("packed.qgd"), tmstring("text.qgd")));
    // Save has set the material ids; the plain binary form is written as is.
    tm2file file;
    ASSERT_TRUE(file.SaveBinary(tmstring("binary.qgd"), tm2typeinfo<tmxglscene_impexp>::Instance(), &b.scene, false,
                                tmstring()));

    tmtexturevalue texture;
    texture.width = 2;
    texture.height = 2;
    texture.type = tmstring("type_rgb");
    for (int i = 0; i < 12; ++i) texture.data.PushBack(static_cast<uint8_t>(i));
    tm2file descriptor;
    ASSERT_TRUE(descriptor.SaveBinary(tmstring("descriptor.ttx"), tm2typeinfo<tmtexturevalue>::Instance(), &texture,
                                      false, tmstring()));
  }

  // Imports `file` with `bytes` written to `as` first.
  void ImportDamaged(const std::vector<uint8_t>& bytes, const std::string& as, const std::string& file,
                     const std::string& what) {
    WriteBytes(as, bytes);
    ac3d_standin::Reset();
    std::filesystem::remove("tm.log");
    ac_object* group = Import(file);
    ASSERT_FALSE(standin().messages.empty()) << what;
    if (group != nullptr) {
      EXPECT_EQ(standin().messages.back().rfind("filename=" + file + "  objects=", 0), 0u) << what;
    } else {
      EXPECT_EQ(standin().failed_imports, 1) << what;
      EXPECT_TRUE(standin().document->world->children.empty()) << what;
      EXPECT_EQ(standin().messages, std::vector<std::string>{"loading file..."}) << what;
      EXPECT_TRUE(PluginLogHas("tmfile_properties|ERROR:  (error loading geometry '" + file + "')"))
          << what << "\n" << PluginLogText();
    }
    ASSERT_TRUE(standin().violations.empty()) << what << ": " << standin().violations.front();
  }

  // Every cut at a multiple of 8 (every record boundary among them) and every
  // 64-bit word replaced by extreme values.
  void DamageEveryWord(const std::vector<uint8_t>& good, const std::string& as, const std::string& file) {
    ASSERT_GE(good.size(), 64u);
    for (size_t cut = 0; cut < good.size(); cut += 8) {
      ImportDamaged(std::vector<uint8_t>(good.begin(), good.begin() + cut), as, file,
                    as + " cut at " + std::to_string(cut));
    }
    const uint64_t values[] = {~0ull, 0x7fffffffull, 0x80000000ull, 0ull, 0xffffffff00000000ull};
    for (size_t at = 0; at + 8 <= good.size(); at += 8) {
      for (uint64_t value : values) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + at, &value, 8);
        ImportDamaged(bytes, as, file, as + " word at " + std::to_string(at) + " = " + std::to_string(value));
      }
    }
  }
};

TEST_F(damaged_file_test, BinaryGeometry) { DamageEveryWord(Bytes("binary.qgd"), "model.qgd", "model.qgd"); }

TEST_F(damaged_file_test, BinaryDescriptor) {
  std::filesystem::copy_file("binary.qgd", "model.qgd");
  DamageEveryWord(Bytes("descriptor.ttx"), "texture.ttx", "model.qgd");
}

TEST_F(damaged_file_test, CompressedGeometry) {
  const std::vector<uint8_t> good = Bytes("packed.qgd");
  for (size_t cut = 0; cut < good.size(); cut += 8) {
    ImportDamaged(std::vector<uint8_t>(good.begin(), good.begin() + cut), "model.qgd", "model.qgd",
                  "cut at " + std::to_string(cut));
  }
  for (size_t at = 0; at < good.size(); ++at) {
    std::vector<uint8_t> bytes = good;
    bytes[at] ^= 0x10;
    ImportDamaged(bytes, "model.qgd", "model.qgd", "bit flipped at " + std::to_string(at));
  }
}

TEST_F(damaged_file_test, TextGeometryCutAtEveryLine) {
  const std::vector<uint8_t> good = Bytes("text.qgd");
  for (size_t cut = 0; cut < good.size(); ++cut) {
    if (cut != 0 && good[cut - 1] != '\n') continue;
    ImportDamaged(std::vector<uint8_t>(good.begin(), good.begin() + cut), "model.qgd", "model.qgd",
                  "cut at " + std::to_string(cut));
  }
}

TEST_F(damaged_file_test, WrongTypes) {
  ImportDamaged(Bytes("descriptor.ttx"), "model.qgd", "model.qgd", "descriptor as geometry");
  EXPECT_EQ(standin().failed_imports, 1);
  ImportDamaged(Bytes("binary.qgd"), "texture.ttx", "packed.qgd", "geometry as descriptor");
  EXPECT_TRUE(PluginLogHas("tmfile_properties|ERROR:  (failed to load texture 'texture.ttx')")) << PluginLogText();
  EXPECT_TRUE(PluginLogHas("tmxgl|ERROR:  failed to load texture 'texture.ttx' (-1)"));
  ImportDamaged({}, "model.qgd", "model.qgd", "empty file");
  EXPECT_EQ(standin().failed_imports, 1);
}

}  // namespace

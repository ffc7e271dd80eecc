// Reading geometry files back, with every texture entry bound to the shared
// texture of its descriptor file. Only the AC3D importer does this.
#include <cstdint>

#include "ac3d/orvex_ac3d_import.h"
#include "core/tm2file.h"
#include "core/tm2propertyinfo.h"
#include "core/tmendian.h"
#include "core/tmlog.h"
#include "core/tmsysfile.h"
#include "models/tmtexturevalue.h"
#include "models/tmxglscene_impexp.h"

namespace {

bool IsSeparator(char16_t unit) { return unit == u'/' || unit == u'\\'; }

char16_t UpperAscii(char16_t unit) { return unit >= u'a' && unit <= u'z' ? char16_t(unit - 32) : unit; }

bool EqualIgnoringAsciiCase(const tmstring& a, const tmstring& b) {
  if (a.Length() != b.Length()) return false;
  for (uint64_t i = 0; i < a.Length(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// A start of two slashes or two backslashes (a network path) becomes two
// backslashes; elsewhere every run of separators becomes one '/'.
tmstring NormaliseSeparators(const tmstring& path) {
  tmstring out;
  uint64_t i = 0;
  if (path.Length() >= 2 &&
      ((path[0] == u'\\' && path[1] == u'\\') || (path[0] == u'/' && path[1] == u'/'))) {
    out.AppendWideChar(u'\\');
    out.AppendWideChar(u'\\');
    i = 2;
  }
  bool in_run = false;
  for (; i < path.Length(); ++i) {
    if (IsSeparator(path[i])) {
      if (!in_run) out.AppendWideChar(u'/');
      in_run = true;
    } else {
      out.AppendWideChar(path[i]);
      in_run = false;
    }
  }
  return out;
}

tmstring LowerBaseName(const tmstring& path) {
  tmstring name = tmsysfile::GetBaseName(path);
  name.ToLower();
  return name;
}

bool EndsInTtx(const tmstring& path) {
  const uint64_t n = path.Length();
  if (n < 3) return false;
  tmstring tail = path.Tail(n - 3);
  tail.ToLower();
  return tail.EqualsLiteral("ttx");
}

using tmendian::ReadLe64;
using file_form = tm2file::form;

// Whether the root object of the file is of the named type, as far as the
// image shows before it is read: the type name of the first record inside the
// text form's file record, or the type id of the binary form's object record.
// An image too damaged to tell is left to the reader, which reports it.
bool RootMayBe(const tmslist<uint8_t>& image, file_form form, const tm2typeinfobase& type,
               const char* type_name) {
  const uint8_t* data = image.Data();
  const uint64_t n = image.Count();
  if (form == file_form::binary) {
    if (n < 64) return true;
    const uint64_t root = ReadLe64(data + 24);
    if (root > n - 8) return true;
    return ReadLe64(data + root) == type.GetTypeId();
  }
  if (form == file_form::text) {
    // Past "<[file][", the next '<' opens the root record "<[type name]".
    uint64_t i = 8;
    while (i < n && data[i] != '<') ++i;
    if (i + 2 > n) return true;
    i += 2;
    for (const char* c = type_name; *c != '\0'; ++c, ++i) {
      if (i >= n || data[i] != static_cast<uint8_t>(*c)) return false;
    }
    return i < n && data[i] == ']';
  }
  return true;
}

void DeleteMaterials(tmxglscene_impexp& scene) {
  for (tmxglmaterial_impexp* material : scene.material_list) delete material;
  scene.Clear();
}

}  // namespace

bool tmtexturevalue::FindDescriptorFile(const tmstring& name, tmstring& descriptor_path) {
  const uint64_t n = name.Length();
  if (n <= 4) return false;
  descriptor_path = name;
  if (name[n - 4] != u'.') descriptor_path.AppendLiteral(".ttx");
  descriptor_path.OverwriteAt(tmstring("ttx"), descriptor_path.Length() - 3);
  if (tmsysfile::GetSize(descriptor_path) > 0) return true;
  descriptor_path = name;
  return false;
}

bool tmtexturevalue::LoadDescriptor(const tmstring& descriptor_path, tmtexturevalue& value) {
  tm2file file;
  const bool loaded =
      file.LoadFile(descriptor_path, {&tm2typeinfo<tmtexturevalue>::Instance(), &value}, tmstring());
  if (loaded && value.width > 0 && value.height > 0) {
    value.source_name = descriptor_path;
    value.texture_name = LowerBaseName(descriptor_path);
    ParseTypeNames(value);
    return true;
  }
  tmfile_properties::LogErrorString("(failed to load texture '%s')\n", descriptor_path);
  return false;
}

tmtexture_ref tmtexturevalue::GetShared(const tmstring& path, int32_t clamp_s_value, int32_t clamp_t_value,
                                        float uvscaling_value) {
  const tmstring normalised = NormaliseSeparators(path);
  tmstring descriptor;
  if (!FindDescriptorFile(normalised, descriptor)) {
    if (!descriptor.IsEmpty()) tmfile_properties::LogErrorString("failed to load texture '%s'\n", normalised);
    return tmtexture_ref();
  }

  tmtexture_ref found = tmtexture_registry::Find(
      [&descriptor](const tmtexturevalue& texture) { return EqualIgnoringAsciiCase(descriptor, texture.source_name); });
  if (!found.IsEmpty()) return found;

  tmtexturevalue value(0, clamp_s_value, clamp_t_value, uvscaling_value, 0, 16.0f, descriptor,
                       LowerBaseName(descriptor));
  if (EndsInTtx(descriptor) && LoadDescriptor(descriptor, value)) return CreateShared(value);

  tmlog_argument_list arguments;
  arguments.AddString(&descriptor).AddInt64(-1);
  tmlog::Write(true, "tmxgl", "failed to load texture '%s' (%d)\n", arguments);
  return tmtexture_ref();
}

tmxglscene_impexp tmxglscene_impexp::Load(tmstring path) {
  bool loaded = false;
  return orvex_ac3d_to_qgd::LoadGeometryFile(path, loaded);
}

tmxglscene_impexp orvex_ac3d_to_qgd::LoadGeometryFile(const tmstring& path, bool& loaded) {
  loaded = false;
  tmxglscene_impexp scene;
  auto fail = [&scene, &path]() {
    tmfile_properties::LogErrorString("(error loading geometry '%s')\n", path);
    DeleteMaterials(scene);
    return tmxglscene_impexp();
  };
  try {
    // The readers take any registered type for the root and skip what they do
    // not know, so a file of another type would load as an empty scene: its
    // root type is checked on the way.
    tm2typeinfo<tmxglscene_impexp>& type = tm2typeinfo<tmxglscene_impexp>::Instance();
    tm2file file;
    if (tmsysfile::ReadAll(path, file.image) <= 0) {
      tmfile_properties::LogErrorString("(tm2file::LoadFile failed. error loading file '%s')\n", path);
      return fail();
    }
    const file_form form = tm2file::FormOf(file.image.Data(), file.image.Count());
    if (!RootMayBe(file.image, form, type, "tmxglscene_impexp")) {
      tmfile_properties::LogErrorString("(file '%s' holds no geometry scene)\n", path);
      return fail();
    }
    tm2link_context links;
    if (!file.Load(path, {&type, &scene}, tmstring(), links)) return fail();
    // The compressed form shows its root only once it is unpacked.
    if (form == file_form::compressed && (file.image.Count() < 8 || ReadLe64(file.image.Data()) != type.GetTypeId())) {
      tmfile_properties::LogErrorString("(file '%s' holds no geometry scene)\n", path);
      return fail();
    }

    for (tmxglmaterial_impexp* material : scene.material_list) {
      if (material == nullptr) continue;
      for (tm_tmtexture_index_pair_impexp& entry : material->texture_list) {
        const int32_t clamp_s_value = entry.repeat_s ? 0 : 1;
        const int32_t clamp_t_value = entry.repeat_t ? 0 : 1;
        tmstring descriptor;
        if (!tmtexturevalue::FindDescriptorFile(entry.name, descriptor)) continue;
        tmtexture_ref shared = tmtexturevalue::GetShared(entry.name, clamp_s_value, clamp_t_value, entry.uvscaling);
        // The entry's previous reference (normally none) is released with `shared`.
        entry.texture.Swap(shared);
      }
    }
    scene.BindPatchMaterials();
    loaded = true;
  } catch (...) {
    // The materials are the caller's only once the scene is handed over.
    DeleteMaterials(scene);
    throw;
  }
  return scene;
}

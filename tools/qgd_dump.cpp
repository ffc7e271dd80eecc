// qgd-dump: the text form of any property file (geometry file, animation file,
// texture descriptor, configuration file), in any of the three forms, so that a
// written file can be read field by field.
//
//   qgd-dump <file> [<out.txt>]      the text form to <out.txt> or standard output
//
// The root type is read from the file (the root type's name in the text form,
// its id in the binary and compressed forms). A damaged file gives the loader's
// messages on standard error and exit code 1.

#include "tools/qgd_dump.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/tm2file.h"
#include "core/tm2file_compressed.h"
#include "core/tmlog.h"
#include "core/tmsysfile.h"
#include "models/tmexporter_options_c4d.h"
#include "models/tmexporter_options_max.h"
#include "models/tmmodels_startup.h"
#include "models/tmsimulator.h"
#include "models/tmtexturevalue.h"
#include "models/tmxgl_animation.h"
#include "models/tmxglscene.h"
#include "models/tmxglscene_impexp.h"

namespace {

// The exchange scene points at materials it does not own.
void DestroyExchangeScene(void* object) {
  auto* scene = static_cast<tmxglscene_impexp*>(object);
  for (tmxglmaterial_impexp* material : scene->material_list) delete material;
  scene->material_list = tmslist<tmxglmaterial_impexp*>();
}

struct root_type {
  tm2typeinfobase* type;
  void (*before_destroy)(void*);
};

const root_type* Roots(size_t& count) {
  static const root_type roots[] = {
      {&tm2typeinfo<tmxglscene_impexp>::Instance(), &DestroyExchangeScene},
      {&tm2typeinfo<tmxglscene>::Instance(), nullptr},
      {&tm2typeinfo<tmxgl_animation>::Instance(), nullptr},
      {&tm2typeinfo<tmtexturevalue>::Instance(), nullptr},
      {&tm2typeinfo<tmsimulator_scenery_place>::Instance(), nullptr},
      {&tm2typeinfo<orvexexp_config_stuff>::Instance(), nullptr},
      {&tm2typeinfo<orvexexp_config>::Instance(), nullptr},
  };
  count = sizeof(roots) / sizeof(roots[0]);
  return roots;
}

uint64_t ReadU64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

bool IsText(const uint8_t* data, size_t size) {
  static const char kHead[] = "<[file][";
  if (size >= 8 && std::memcmp(data, kHead, 8) == 0) return true;
  return size >= 11 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF && std::memcmp(data + 3, kHead, 8) == 0;
}

// The root type's name in a text form: the record that follows "<[file][".
std::string TextRootName(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size < 4096 ? size : 4096);
  size_t at = text.find("<[file][");
  if (at == std::string::npos) return std::string();
  at = text.find("<[", at + 8);
  if (at == std::string::npos) return std::string();
  const size_t end = text.find(']', at + 2);
  if (end == std::string::npos) return std::string();
  return text.substr(at + 2, end - at - 2);
}

// Text of the log history written since `from`, for an error report.
std::string HistorySince(uint64_t from) {
  const tmstring history = tmlog::GetHistory();
  std::string out;
  for (uint64_t i = from; i < history.Length(); ++i) out += history[i] < 128 ? static_cast<char>(history[i]) : '?';
  return out;
}

}  // namespace

bool qgd_dump::ToText(const uint8_t* data, size_t size, const tmstring& path, tmslist<uint8_t>& text,
                      std::string& error) {
  tmmodels_startup::RegisterModelTypes(true);
  tmmodels_startup::RegisterExchangeTypes();
  if (size < 12) {
    error = "too short to be a property file";
    return false;
  }
  size_t count = 0;
  const root_type* roots = Roots(count);
  const root_type* root = nullptr;
  const uint64_t history_start = tmlog::GetHistory().Length();

  if (IsText(data, size)) {
    const std::string name = TextRootName(data, size);
    for (size_t i = 0; i < count && root == nullptr; ++i) {
      if (name == roots[i].type->GetName().text) root = &roots[i];
    }
    if (root == nullptr) {
      error = "unknown root type '" + name + "'";
      return false;
    }
  } else {
    uint64_t id = ReadU64(data);
    if (id == tm2file_compressed::kTypeId) {
      // The root type is that of the object record inside the container.
      tm2file probe;
      probe.image.AppendBytes(data, size);
      tmxglscene_impexp scene;
      const bool ok = tm2file_compressed::Load(probe, path, {&tm2typeinfo<tmxglscene_impexp>::Instance(), &scene},
                                               tmstring());
      DestroyExchangeScene(&scene);
      if (!ok || probe.image.Count() < 8) {
        error = "cannot read the compressed container\n" + HistorySince(history_start);
        return false;
      }
      id = ReadU64(probe.image.Data());
    }
    for (size_t i = 0; i < count && root == nullptr; ++i) {
      if (roots[i].type->GetTypeId() == id) root = &roots[i];
    }
    if (root == nullptr) {
      char hex[32];
      std::snprintf(hex, sizeof(hex), "0x%016llx", static_cast<unsigned long long>(id));
      error = std::string("unknown root type id ") + hex;
      return false;
    }
  }

  void* object = root->type->CreateDefault();
  tm2file file;
  file.image.AppendBytes(data, size);
  tm2link_context links;
  const uint64_t load_start = tmlog::GetHistory().Length();
  const bool loaded = file.Load(path, {root->type, object}, tmstring(), links);
  bool written = false;
  if (loaded) written = tm2file::WriteText(text, *root->type, object);
  if (root->before_destroy != nullptr) root->before_destroy(object);
  root->type->DestroyObject(object);
  if (!loaded) {
    error = "cannot load the file\n" + HistorySince(load_start);
    return false;
  }
  if (!written) {
    error = "cannot write the text form";
    return false;
  }
  return true;
}

#ifndef QGD_DUMP_NO_MAIN
namespace {

const char kUsage[] =
    "usage: qgd-dump [--] <file> [<out.txt>]\n"
    "  Writes the text form of a property file (geometry .qgd, animation ...tma,\n"
    "  texture descriptor .ttx, options .cfg), in any of its three forms, to\n"
    "  standard output or to <out.txt>.\n"
    "exit status: 0 done, 1 a file that cannot be read or written or is damaged\n"
    "(the loader's messages on standard error), 2 bad command line\n";

}  // namespace

int main(int argc, char** argv) {
  // Options come before the file names; "--" ends them, for a name that starts with '-'.
  std::vector<const char*> names;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (!options_ended && word[0] == '-' && word[1] != '\0') {
      if (std::strcmp(word, "--") == 0) {
        options_ended = true;
        continue;
      }
      if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
      }
      std::fprintf(stderr, "qgd-dump: unknown option '%s'\n", word);
      std::fputs(kUsage, stderr);
      return 2;
    }
    names.push_back(word);
  }
  if (names.empty() || names.size() > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* const in_name = names[0];
  const char* const out_name = names.size() == 2 ? names[1] : nullptr;
  // Messages stay in memory; a failure prints them.
  tmlog::SetFileName(tmstring());
  const tmstring path = tmsysfile::FromNativeName(in_name, std::strlen(in_name));
  tmslist<uint8_t> bytes;
  const int64_t read = tmsysfile::ReadAll(path, bytes);
  if (read <= 0) {
    std::fprintf(stderr, "qgd-dump: cannot read '%s'\n", in_name);
    return 1;
  }
  tmslist<uint8_t> text;
  std::string error;
  if (!qgd_dump::ToText(bytes.Data(), bytes.Count(), path, text, error)) {
    std::fprintf(stderr, "qgd-dump: '%s': %s\n", in_name, error.c_str());
    return 1;
  }
  if (out_name != nullptr) {
    const tmstring out = tmsysfile::FromNativeName(out_name, std::strlen(out_name));
    if (!tmsysfile::WriteAll(out, text)) {
      std::fprintf(stderr, "qgd-dump: cannot write '%s'\n", out_name);
      return 1;
    }
    return 0;
  }
  return std::fwrite(text.Data(), 1, text.Count(), stdout) == text.Count() ? 0 : 1;
}
#endif

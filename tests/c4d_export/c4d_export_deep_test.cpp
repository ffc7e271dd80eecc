// Deep object trees on a small stack: the plug-in runs on its host's thread,
// whose stack it does not choose. A chain of reference files and a model file
// as deep as the stand-in loads are saved on a thread with a 1 MB stack, and a
// far deeper document is destroyed there. Each runs in a process of its own, so
// that a stack overflow shows as a failed child instead of ending the tests.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "hosts/c4d/c4d_assimp_loader.h"
#include "tests/c4d_export/c4d_export_fixture.h"
#include "tests/support/assimp_test_models.h"

namespace c4d_export_test {
namespace {

constexpr size_t kHostStack = 1 << 20;

// Runs fn on a new thread with a stack of `bytes` and waits for it.
void RunOnStack(size_t bytes, const std::function<void()>& fn) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, bytes);
  pthread_t thread;
  auto* call = new std::function<void()>(fn);
  const auto body = [](void* argument) -> void* {
    auto* f = static_cast<std::function<void()>*>(argument);
    (*f)();
    return nullptr;
  };
  if (pthread_create(&thread, &attributes, body, call) == 0) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  delete call;
}

std::u16string U(const std::string& text) { return c4dstandin::Latin1(text); }

class deep_test : public save_test {
 protected:
  // In a child process: the document's handle is issued on the child's main
  // thread, as the host does before it calls a saver; the save itself runs on a
  // 1 MB stack. The report: the result, the kept errors, the written file's
  // geometries and the host's checks.
  std::string SaveOnSmallStack(const std::function<void(c4dstandin::host&, document&)>& build) {
    return c4dstandin::RunIsolated(In("child"), [&]() {
      build(*host_, *doc_);
      const c4dhost_document handle = Handle(*doc_);
      int32_t result = 0;
      std::vector<std::string> errors;
      RunOnStack(kHostStack, [&]() {
        c4d_orvex_export_context context;
        const c4d_host_filename file =
            c4d_host_filename::FromString(c4d_host_string::FromText8("deep.qgd"));
        result = c4d_orvex_export::ExportGeometry(context, file.Get(), handle, 1, 1.0);
        errors = Texts(context.errors);
      });
      std::string report = "result=" + std::to_string(result);
      for (const std::string& e : errors) report += " " + e;
      auto written = LoadScene("deep.qgd");
      report += " geometries=" + (written->loaded ? std::to_string(written->scene.geometry_list.Count()) : "none");
      if (written->loaded) report += " references=" + std::to_string(written->scene.reference_geometry_list.Count());
      report += " violations=" + std::to_string(host_->Violations().size());
      return report;
    });
  }
};

constexpr int kFiles = 31;
constexpr int kNullsPerFile = 199;

// 31 reference files below the document, each level of the 32 a chain of 199
// null objects whose deepest one holds the reference object of the next file:
// 6,400 levels. The last file ends in a quad, and an instance of the
// document's first object copies all 6,400 levels (a reference geometry for
// every node, -1 for those that made no geometry).
TEST_F(deep_test, chain_of_reference_files_is_saved_on_a_1_mb_stack) {
  const std::string report = SaveOnSmallStack([&](c4dstandin::host& host, document& doc) {
    for (int f = 0; f <= kFiles; ++f) {
      auto build = [f](document& d) {
        object* o = &d.AddObject(U("F" + std::to_string(f) + "_0"), kNull);
        for (int k = 1; k < kNullsPerFile; ++k) o = &o->AddChild(U("F" + std::to_string(f) + "_" + std::to_string(k)), kNull);
        if (f < kFiles) {
          o->AddChild(u"Ref", kReference).data.SetFilename(1000, U("file" + std::to_string(f + 1) + ".c4d"));
        } else {
          AddChildQuad(*o, u"Bottom");
        }
      };
      if (f == 0) {
        build(doc);
        doc.AddObject(u"Copy", kInstance).data.SetLink(1001, doc.roots.front().get());
      } else {
        host.RegisterFile(U("file" + std::to_string(f) + ".c4d"), build);
      }
    }
  });
  EXPECT_EQ(report, "result=0 geometries=1 references=6369 violations=0");
}

// A model file of the deepest node tree the stand-in loads: 4,096 nested
// nodes, the deepest with a triangle.
TEST_F(deep_test, deepest_model_file_is_saved_on_a_1_mb_stack) {
  const std::string model = orvex_test::ChainModel(dir_, static_cast<int>(c4dstandin::kMaxModelDepth));
  const std::string report = SaveOnSmallStack([&](c4dstandin::host&, document& doc) {
    std::string error;
    if (!c4dstandin::LoadModelFile(model, doc, error)) doc.AddObject(U("not loaded: " + error), kNull);
  });
  EXPECT_EQ(report, "result=0 geometries=1 references=0 violations=0");
}

// The host's document (and every object in it) goes without a call per level.
TEST_F(deep_test, document_of_a_deep_chain_is_destroyed_on_a_1_mb_stack) {
  const std::string report = c4dstandin::RunIsolated(In("child"), []() {
    auto doc = std::make_unique<document>();
    object* o = &doc->AddObject(u"0", kNull);
    for (int k = 1; k < 100000; ++k) o = &o->AddChild(u"n", kNull);
    o->AddTag(kTagPhong, u"Phong");
    RunOnStack(kHostStack, [&]() { doc.reset(); });
    return std::string(doc == nullptr ? "destroyed" : "kept");
  });
  EXPECT_EQ(report, "destroyed");
}

}  // namespace
}  // namespace c4d_export_test

// Smoke test of the native half of the test rig: the test program builds, links
// the framework library, finds the source tree and runs threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

bool file_exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

TEST(RigNative, FindsTheSourceAndBinaryTrees) {
  const struct {
    std::string path;
    bool exists;
  } cases[] = {
      {std::string(QV_SOURCE_DIR) + "/CMakeLists.txt", true},
      {std::string(QV_SOURCE_DIR) + "/cmake/QvTesting.cmake", true},
      {std::string(QV_SOURCE_DIR) + "/no/such/file", false},
      {std::string(QV_TEST_BINARY_DIR) + "/CTestTestfile.cmake", true},
  };
  for (const auto& c : cases) EXPECT_EQ(file_exists(c.path), c.exists) << c.path;
}

TEST(RigNative, ThreadsRun) {
  std::atomic<int> sum{0};
  std::vector<std::thread> threads;
  for (int i = 1; i <= 8; ++i) threads.emplace_back([&sum, i] { sum += i; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(sum.load(), 36);
}

}  // namespace

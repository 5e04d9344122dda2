// A fresh temporary folder for one test, made the working directory while the test runs,
// since the programs write their results and temporary files to the current directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/suite-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    if (input_ != nullptr) std::fclose(input_);
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  void writeFile(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
  }

  std::string readFile(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The keyboard of a run: what its " Press Enter" waits read, open until the test ends.
  FILE* typedInput(const std::string& typed) {
    if (input_ != nullptr) std::fclose(input_);
    writeFile("typed.txt", typed);
    input_ = std::fopen(path("typed.txt").c_str(), "r");
    return input_;
  }

  // What is left of the typed input after the run.
  std::string unread() {
    std::string rest;
    for (int c; (c = std::fgetc(input_)) != EOF;) rest += static_cast<char>(c);
    return rest;
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
  FILE* input_ = nullptr;
};

// Replays every file of a fuzzer's corpus through its entry point, so
// crashers found once stay fixed.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifndef LABSIM_CORPUS_SUITE
// The suite name can be overridden at compile time, so the same source can be built once per
// fuzzer and each build reports under its own name.
#define LABSIM_CORPUS_SUITE LabsimCorpus
#endif
#ifndef LABSIM_CORPUS_MIN_FILES
// A floor on the number of files read, so an empty or wrongly pointed corpus directory fails
// instead of passing with nothing replayed.
#define LABSIM_CORPUS_MIN_FILES 30
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(LABSIM_CORPUS_SUITE, EveryFileRunsThroughTheFuzzEntryPoint)
{
    std::size_t files = 0;
    // LABSIM_CORPUS_DIR has no default here and must come from the build; the directory order is
    // unspecified, so no file may depend on another having run first.
    for (const auto& entry : std::filesystem::directory_iterator(LABSIM_CORPUS_DIR)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        // SCOPED_TRACE names the file in any failure, and the entry point must answer 0 for every
        // input.
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        ++files;
    }
    EXPECT_GE(files, std::size_t{LABSIM_CORPUS_MIN_FILES});
}

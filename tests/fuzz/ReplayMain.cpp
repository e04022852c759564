// Runs a fuzz target over saved inputs without the fuzzer, so that the normal test
// run replays every seed and every input that once found a fault. Arguments are
// files or folders (their files, recursively); missing ones are skipped.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static void RunFile(const std::filesystem::path& path, int& runs)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty vector's data() may be null; the fuzzer never passes null.
    static const uint8_t none = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
    ++runs;
}

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        fs::path path(argv[i]);
        std::error_code error;
        if (fs::is_regular_file(path, error)) {
            RunFile(path, runs);
        } else if (fs::is_directory(path, error)) {
            for (const auto& item : fs::recursive_directory_iterator(path, error))
                if (item.is_regular_file())
                    RunFile(item.path(), runs);
        } else {
            fprintf(stderr, "skipped (not found): %s\n", argv[i]);
        }
    }
    printf("%d inputs run\n", runs);
    return 0;
}

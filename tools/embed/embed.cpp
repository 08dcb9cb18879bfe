// embed: writes a file's bytes as a C++ array definition.
//   embed INPUT SYMBOL OUTPUT.cpp
// The array is followed by one zero byte that is not counted in the size, so a
// text file can be used as a C string.
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: embed INPUT SYMBOL OUTPUT.cpp\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "embed: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, in)) > 0)
        bytes.insert(bytes.end(), buf, buf + got);
    std::fclose(in);

    FILE* out = std::fopen(argv[3], "wb");
    if (!out) {
        std::fprintf(stderr, "embed: cannot write %s\n", argv[3]);
        return 1;
    }
    std::fprintf(out, "// Generated from %s by embed. Do not edit.\n#include <cstdint>\n", argv[1]);
    std::fprintf(out, "extern const uint8_t %s[];\nextern const uint32_t %s_size;\n", argv[2], argv[2]);
    std::fprintf(out, "alignas(16) const uint8_t %s[%zu] = {", argv[2], bytes.size() + 1);
    for (size_t i = 0; i < bytes.size(); i++)
        std::fprintf(out, "%s%u,", (i % 24) ? "" : "\n", bytes[i]);
    std::fprintf(out, "\n0};\nconst uint32_t %s_size = %zuu;\n", argv[2], bytes.size());
    return std::fclose(out) == 0 ? 0 : 1;
}

// json_probe FILE [POINTER=TEXT | POINTER~TEXT]...
// Reads FILE as exactly one JSON document (strictly: valid UTF-8, nothing
// after it) and checks each value named by a JSON pointer: equal to TEXT
// (a string's own text, anything else as compact JSON), or holding TEXT.
// Prints "ok", or what differs and exits with 1.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "json_probe FILE [POINTER=TEXT | POINTER~TEXT]...\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        std::printf("not one valid JSON document: %s\n%s\n", error.what(), text.c_str());
        return 1;
    }
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string check = argv[i];
        const std::size_t at = check.find_first_of("=~");
        if (at == std::string::npos) {
            std::printf("not POINTER=TEXT or POINTER~TEXT: %s\n", check.c_str());
            return 2;
        }
        const std::string expected = check.substr(at + 1);
        std::string actual;
        try {
            const nlohmann::json& value = document.at(nlohmann::json::json_pointer(check.substr(0, at)));
            actual = value.is_string() ? value.get<std::string>() : value.dump();
        } catch (const nlohmann::json::exception& error) {
            std::printf("%s: %s\n", check.c_str(), error.what());
            status = 1;
            continue;
        }
        const bool ok = check[at] == '=' ? actual == expected : actual.find(expected) != std::string::npos;
        if (!ok) {
            std::printf("%s: the value is %s\n", check.c_str(), actual.c_str());
            status = 1;
        }
    }
    if (status == 0) std::printf("ok\n");
    return status;
}

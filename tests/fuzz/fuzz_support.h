// Helpers shared by the fuzz targets: a scratch folder for parsers that read
// files, and a way to carry several files in one input.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace fuzz {

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// One folder per process under /dev/shm (or TMPDIR when that is missing),
// emptied by reset() before each input and removed when the process ends.
class ScratchFolder {
 public:
    ScratchFolder() {
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        path_ = base / ("daybook-fuzz-" + std::to_string(::getpid()));
        reset();
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    void reset() const {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        std::filesystem::create_directories(path_);
    }

    std::string write(const std::string& relative, std::string_view bytes) const {
        const auto file = path_ / relative;
        // An input may name "a" as a file and then "a/b": the second one is
        // dropped rather than letting the folder creation throw.
        std::error_code failed;
        std::filesystem::create_directories(file.parent_path(), failed);
        if (failed || std::filesystem::is_directory(file)) return file.string();
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }

 private:
    std::filesystem::path path_;
};

inline const ScratchFolder& scratch() {
    static const ScratchFolder folder;
    return folder;
}

struct NamedPart {
    std::string name;
    std::string bytes;
};

// Splits an input into named files: a line "@@@ name" starts the file "name"
// (letters, digits, '.', '_', '-' and one level of '/' are kept; anything else
// becomes '_').  Bytes before the first such line go to `firstName`.  Seed
// corpora are real files joined this way, so mutations keep their shape.
inline std::vector<NamedPart> splitFiles(std::string_view input, const std::string& firstName) {
    std::vector<NamedPart> parts{{firstName, {}}};
    std::size_t pos = 0;
    while (pos <= input.size()) {
        std::size_t end = input.find('\n', pos);
        const bool last = end == std::string_view::npos;
        std::string_view line = input.substr(pos, last ? std::string_view::npos : end - pos);
        if (line.substr(0, 4) == "@@@ ") {
            if (line.back() == '\r') line.remove_suffix(1);  // seeds saved with CR LF
            std::string name;
            int slashes = 0;
            for (char c : line.substr(4)) {
                const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                   (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
                if (c == '/' && slashes == 0 && !name.empty()) {
                    ++slashes;
                    name += c;
                } else {
                    name += plain ? c : '_';
                }
                if (name.size() >= 64) break;
            }
            while (!name.empty() && name.back() == '/') name.pop_back();
            if (name.empty() || name.find("..") != std::string::npos) name = "_";
            parts.push_back({name, {}});
        } else {
            parts.back().bytes.append(line);
            if (!last) parts.back().bytes.push_back('\n');
        }
        if (last) break;
        pos = end + 1;
    }
    return parts;
}

// Writes every part of the input into the emptied scratch folder.
inline void writeFiles(std::string_view input, const std::string& firstName) {
    scratch().reset();
    for (const auto& part : splitFiles(input, firstName)) scratch().write(part.name, part.bytes);
}

}  // namespace fuzz

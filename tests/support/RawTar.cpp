// Hand-made ustar blocks, for archives that libarchive's writer would refuse
// to produce (bad sizes, odd type flags, truncated data).

#include <cstring>
#include <stdexcept>

#include "TarBuilder.h"
#include "TarFields.h"

using namespace tarfields;

namespace {

constexpr std::size_t kNameWidth = 100, kPrefixWidth = 155;

// Places `name` in the name field, or splits it at a slash into prefix and name.
void PutName(char* block, const std::string& name) {
    if (name.size() <= kNameWidth) {
        std::memcpy(block + kName, name.data(), name.size());
        return;
    }
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
        if (slash > kPrefixWidth) {
            break;
        }
        if (name.size() - slash - 1 <= kNameWidth) {
            std::memcpy(block + kPrefix, name.data(), slash);
            std::memcpy(block + kName, name.data() + slash + 1, name.size() - slash - 1);
            return;
        }
    }
    throw std::invalid_argument("name does not fit a ustar header: " + name);
}

}  // namespace

std::string RawTarHeader(const std::string& name, std::int64_t size, char typeflag,
                         std::int64_t mtime) {
    std::string block(kBlockSize, '\0');
    char* h = block.data();
    PutName(h, name);
    PutNumber(h + kMode, 8, typeflag == '5' ? 0755 : 0644);
    PutNumber(h + kUid, 8, 0);
    PutNumber(h + kGid, 8, 0);
    PutNumber(h + kSize, 12, size);
    PutNumber(h + kMtime, 12, mtime);
    h[kTypeflag] = typeflag;
    std::memcpy(h + kMagic, "ustar", 6);  // with its NUL
    std::memcpy(h + kVersion, "00", 2);
    PutNumber(h + kDevMajor, 8, 0);
    PutNumber(h + kDevMinor, 8, 0);
    SetChecksum(h);
    return block;
}

std::string RawTarData(const std::string& data) {
    std::string padded = data;
    padded.resize((data.size() + kBlockSize - 1) / kBlockSize * kBlockSize, '\0');
    return padded;
}

std::string RawPaxHeader(const std::vector<std::string>& records) {
    std::string body;
    for (const std::string& record : records) {
        // The length counts the whole record, its own digits included.
        std::size_t length = record.size() + 3;
        while (std::to_string(length).size() + record.size() + 2 != length) {
            ++length;
        }
        body += std::to_string(length) + " " + record + "\n";
    }
    return RawTarHeader("PaxHeaders/x", static_cast<std::int64_t>(body.size()), 'x') +
           RawTarData(body);
}

std::string RawTarEnd() {
    return std::string(2 * kBlockSize, '\0');
}

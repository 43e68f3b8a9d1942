// quil_chantable OUTPUT        writes the channel table of every country
// quil_chantable --install     installs the table that lies beside this
//                              program, the board facts and the settings
//                              keys into the data folder where missing
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/paths.h"
#include "tools/chantable/installer.h"
#include "tools/chantable/table_builder.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--install") == 0) {
        const auto table = quil::InstallDirectory() / "MORVIX2K.tbl";
        const chantable::InstallReport report = chantable::InstallData(table);
        if (!report.error.empty()) {
            std::fprintf(stderr, "quil_chantable: %s\n", report.error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: quil_chantable OUTPUT | --install\n");
        return 2;
    }
    const std::vector<std::uint8_t> bytes = chantable::BuildTableFile(chantable::AllPlans());
    const std::string temp = std::string(argv[1]) + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "quil_chantable: cannot write %s\n", temp.c_str());
            return 1;
        }
    }
    if (std::rename(temp.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "quil_chantable: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// quil_chantable OUTPUT        writes the channel table of every country
// quil_chantable --install     installs the table that lies beside this
//                              program, the board facts and the settings
//                              keys into the data folder where missing
#include <cstdio>
#include <cstring>
#include <fstream>

#include "common/first_start.h"
#include "platform/cmdline.h"
#include "tools/chantable/table_builder.h"

// Exits with 0 on success, 1 when installing or writing failed, and 2 when the output name is
// missing here; the command line check may end the program earlier with a code of its own.
int main(int argc, char** argv)
{
    const quil::CommandLine usage{
        "quil_chantable",
        "quil_chantable OUTPUT | --install",
        "Writes the channel table of every country to OUTPUT, or with --install puts the installation's\n"
        "channel table, board facts and settings keys into the data folder where they are missing (a\n"
        "damaged channel table is kept aside under another name and replaced).",
        {"--install"},
        {},
        0,
        1};
    if (auto exitCode = quil::CheckCommandLine(argc, argv, usage)) return *exitCode;
    if (argc == 2 && std::strcmp(argv[1], "--install") == 0) {
        const quil::DefaultsReport report = quil::InstallDefaultsAtStart();
        return report.error.empty() ? 0 : 1;
    }
    // Everything below uses argv[1] as the output name, so exactly one argument must be there.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s\n", usage.usage);
        return 2;
    }
    const std::vector<std::uint8_t> bytes = chantable::BuildTableFile(chantable::AllPlans());
    // The table is written beside the output and renamed at the end, so a failed write leaves an
    // earlier table untouched.
    const std::string temp = std::string(argv[1]) + ".tmp";
    {
        // The inner block closes the stream, which flushes its buffer, before the file is renamed.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A file that could not be opened is caught here too, since the stream is then already in
        // a failed state.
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

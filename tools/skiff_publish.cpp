// Publishes client builds for the launcher's updater: copies them into a
// server tree and writes the gzip-compressed remote manifest beside them; and
// checks a published tree against its manifest. Run with --help for the
// command line.

#include <stdio.h>

#include <string>
#include <vector>

#include "skiff_publish_names.h"
#include "skiff_publish_report.h"
#include "skiff_publish_sign.h"
#include "skiff_publish_tree.h"
#include "skiff_publish_verify.h"

namespace {

const char usage_text[] =
    "usage: skiff_publish [--dry-run] [--sign SECRET_KEY [--version V] [--expires-days D]]\n"
    "                     BUILD_DIR SERVER_DIR [NAME...]\n"
    "       skiff_publish verify [--keys PUBLIC_KEYS] SERVER_DIR\n"
    "       skiff_publish -h|--help\n"
    "\n"
    "Publishes client builds for the launcher's updater.\n"
    "\n"
    "Each NAME is a path relative to BUILD_DIR; without NAMEs every regular\n"
    "file below BUILD_DIR is published (symbolic links to files are followed,\n"
    "those to directories are not). Each file is copied to\n"
    "SERVER_DIR/downloads/skiff_v3/NAME, and then the remote manifest\n"
    "SERVER_DIR/downloads/skiff_v3/manifest_linux64_executables.txt.gz is\n"
    "written: one line per published file with its SHA-256 hash (64 lowercase\n"
    "hex digits), its size in bytes and its name, in descending byte-wise order\n"
    "of the names. The launcher installs the first ordinary build and the first\n"
    "beta build (a name containing \"beta\") of that list, so name the builds\n"
    "such that newer ones sort higher byte by byte (skiff_20261212, skiff_v010).\n"
    "The manifest lists exactly the files of this run; older files in\n"
    "SERVER_DIR stay on disk but are no longer offered.\n"
    "\n"
    "Every file is written to a temporary file and renamed into place, and the\n"
    "manifest is replaced last, so a reader never sees a half-written one.\n"
    "While a large file is read, a progress line is shown when standard error\n"
    "is a terminal.\n"
    "\n"
    "  --dry-run   check the names and hash the builds, and list what would be\n"
    "              published, without creating or writing anything\n"
    "  --sign SECRET_KEY\n"
    "              then sign the manifest with SECRET_KEY (minisign's secret-key\n"
    "              format; an encrypted key takes its password from\n"
    "              SKIFF_SIGN_PASSWORD, else asks on the terminal) into\n"
    "              manifest_linux64_executables.txt.gz.minisig, whose trusted\n"
    "              comment reads \"skiff-manifest version=V expires=T size=S\";\n"
    "              a launcher built with the matching public key installs\n"
    "              nothing else\n"
    "  --version V publication version, growing with every publication\n"
    "              (default: the current Unix time)\n"
    "  --expires-days D\n"
    "              the signature expires D days from now (default 30): sign\n"
    "              again before then\n"
    "\n"
    "verify SERVER_DIR re-reads a published tree: the manifest must be complete\n"
    "and every file it lists present with the listed size and SHA-256 hash.\n"
    "Files that the manifest does not list are not looked at. Run it on the\n"
    "tree before copying it to a server or mirror, and on the copy. (To publish\n"
    "from a build directory named \"verify\", write it as ./verify.)\n"
    "A signature beside the manifest must name its size and not have expired;\n"
    "with --keys (public keys as the launcher is built with) it must be there\n"
    "and hold for one of them.\n"
    "\n"
    "Names the launcher could not install safely are refused before anything\n"
    "is written: an empty name or component, a \".\" or \"..\" component, a\n"
    "leading \"/\", control characters, \"%\", \"?\" or \"#\" (the launcher's request\n"
    "would name another file), leading or trailing blanks, names of more than\n"
    "947 bytes, the manifest's own name, the names of the launcher's own files\n"
    "(update_manifest.lst, update_manifest.lst.tmp, lock.tmp, download.tmp) as\n"
    "a name or its first directory, and files of 2 GiB or more.\n"
    "\n"
    "Serve SERVER_DIR with: scripts/update-server start SERVER_DIR\n"
    "\n"
    "Exit status: 0 when published (or verified), 1 on an error (refused name,\n"
    "unreadable build, write failure, a tree that differs from its manifest),\n"
    "2 on a usage error.\n";

int usage_error(const std::string &message)
{
    if (!message.empty())
        fprintf(stderr, "%s: %s\n", skiff_publish_program, message.c_str());
    fprintf(stderr, "Try '%s --help' for more information.\n", skiff_publish_program);
    return 2;
}

struct command_line {
    bool help = false;
    bool dry_run = false;
    std::vector<std::string> operands;
    skiff_sign_request sign;
};

// Options may stand anywhere before "--"; 0 with a report for an unknown one.
int parse_command_line(int argc, char **argv, command_line *line)
{
    bool options_done = false;
    for (int i = 1; i < argc; i++) {
        std::string argument = argv[i];
        int sign_option = options_done ? 0 : skiff_sign_take_option(argc, argv, &i, &line->sign);
        if (sign_option < 0)
            return 0;
        if (sign_option > 0)
            continue;
        if (!options_done && (argument == "-h" || argument == "--help"))
            line->help = true;
        else if (!options_done && argument == "--dry-run")
            line->dry_run = true;
        else if (!options_done && argument == "--")
            options_done = true;
        else if (!options_done && argument.size() > 1 && argument[0] == '-')
            return skiff_publish_fail("unknown option '" + skiff_publish_printable(argument) + "'.");
        else
            line->operands.push_back(argument);
    }
    return 1;
}

// Reads the secret key before anything is published, so that a wrong
// password publishes nothing, and signs the manifest once it is written.
int publish_and_sign(const std::string &build_dir, const std::string &server_dir,
                     const std::vector<std::string> &names, bool dry_run, skiff_sign_request *sign)
{
    bool signing = !sign->secret_key_path.empty() && !dry_run;
    if (signing && !skiff_sign_read_key(sign))
        return 0;
    int published = skiff_publish_tree(build_dir, server_dir, names, dry_run);
    if (published && signing) {
        std::string manifest = server_dir + "/" + skiff_publish_root_path + "/" + skiff_publish_manifest_name;
        published = skiff_sign_manifest(*sign, manifest);
    }
    skiff_sign_request_release(sign);
    return published;
}

} // namespace

int main(int argc, char **argv)
{
    command_line line;
    skiff_sign_request_init(&line.sign);
    if (!parse_command_line(argc, argv, &line))
        return usage_error("");
    if (line.help) {
        fputs(usage_text, stdout);
        return 0;
    }
    const std::vector<std::string> &operands = line.operands;
    if (!skiff_sign_request_complete(line.sign))
        return usage_error("");
    if (!operands.empty() && operands[0] == "verify") {
        if (line.dry_run)
            return usage_error("--dry-run applies to publishing only.");
        if (operands.size() != 2)
            return usage_error("verify takes one SERVER_DIR.");
        std::string manifest =
            operands[1] + "/" + skiff_publish_root_path + "/" + skiff_publish_manifest_name;
        int tree_matches = skiff_publish_verify(operands[1]);
        int signature_holds = tree_matches && skiff_sign_verify(manifest, line.sign.public_keys_path);
        return signature_holds ? 0 : 1;
    }
    if (!line.sign.public_keys_path.empty())
        return usage_error("--keys applies to verify only.");
    if (operands.size() < 2)
        return usage_error("BUILD_DIR and SERVER_DIR are needed.");
    std::vector<std::string> names(operands.begin() + 2, operands.end());
    return publish_and_sign(operands[0], operands[1], names, line.dry_run, &line.sign) ? 0 : 1;
}

// qf3d: builds the engine's content files from a readable description, and prints them.
#include <qf3d/Build.h>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace
{
int usage()
{
	std::fprintf(stderr,
		"usage: qf3d build [--strict] <description.lua> --out <dir>\n"
		"         --strict: a character that a font's face, or every font a text may use, lacks fails the build\n"
		"       qf3d dump <file>\n");
	return 2;
}
}

int main(int argc, char** argv)
{
	try
	{
		if (argc >= 2 && !std::strcmp(argv[1], "build"))
		{
			qf3d::BuildOptions options;
			const char* description = nullptr;
			const char* out = nullptr;
			// Arguments come in any order: "build a.lua --out o --strict" sets all three. A second
			// description, a second --out or any other dash argument shows usage.
			for (int i = 2; i < argc; ++i)
			{
				if (!std::strcmp(argv[i], "--strict"))
					options.strict = true;
				else if (!std::strcmp(argv[i], "--out") && i + 1 < argc && !out)
					out = argv[++i];
				else if (!description && argv[i][0] != '-')
					description = argv[i];
				else
					return usage();
			}
			if (!description || !out)
				return usage();
			// A failing build throws; the catch below prints the message and exits 1.
			for (const std::string& f : qf3d::build(description, out, options))
				std::printf("wrote %s\n", f.c_str());
			return 0;
		}
		if (argc == 3 && !std::strcmp(argv[1], "dump"))
		{
			std::fputs(qf3d::dump(argv[2]).c_str(), stdout);
			return 0;
		}
	}
	catch (const std::exception& e)
	{
		std::fprintf(stderr, "qf3d: %s\n", e.what());
		return 1;
	}
	// Also reached for an unknown command, or for dump with the wrong number of arguments.
	return usage();
}

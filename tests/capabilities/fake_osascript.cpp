// A stand-in script interpreter speaking osascript's conventions. The script comes on standard
// input; its first word picks the behaviour:
//   return <text>        prints <text> (rest of the script, verbatim) and a line feed
//   error <n> <message>  fails with "<message> (<n>)" as an execution error
//   syntax               fails with a syntax error (-2741)
//   hang                 never answers
//   latin1               prints "café" in ISO 8859-1, which is not UTF-8
//   anything else        succeeds without output
#include <chrono>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

int main()
{
    const std::string script((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    auto startsWith = [&](const char* p) { return script.rfind(p, 0) == 0; };
    if (startsWith("return ")) {
        std::cout << script.substr(7) << "\n";
        return 0;
    }
    if (startsWith("error ")) {
        const std::string rest = script.substr(6);
        const auto blank = rest.find(' ');
        std::cerr << "fake.scpt: execution error: " << rest.substr(blank + 1) << " (" << rest.substr(0, blank)
                  << ")\n";
        return 1;
    }
    if (startsWith("syntax")) {
        std::cerr << "fake.scpt:7:12: syntax error: Expected end of line but found identifier. (-2741)\n";
        return 1;
    }
    if (startsWith("latin1")) {
        std::cout << "caf\xe9\n";
        return 0;
    }
    if (startsWith("hang")) {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    return 0;
}

#pragma once
// A URL as a player reads it in a sentence: the server's address and the file's path as the
// player would write them, not the escapes the request carries. The raw URL stays what is asked
// for and what the log's retry lines keep. Any thread.

#include <string>

namespace tolvane {

// `url` without its user name and password, its %XX escapes decoded (those of control bytes
// excepted), in UTF-8: a path whose bytes are not UTF-8 is read as Windows-1251, as the manifest's
// paths are published ("http://h/%D1%EE%F5%F0.dat" reads "http://h/Сохр.dat").
std::string UrlTextUtf8(const std::string& url);
// The same in Windows-1251, for the reasons; characters Windows-1251 lacks become "?".
std::string UrlText(const std::string& url);

}  // namespace tolvane

#pragma once

#include <string>
#include <string_view>

namespace bf {

// The text with the user and password taken out of every address in it
// ("http://user:secret@host/x" reads "http://host/x"), so that it can be
// shown where the source list's readers are not its only readers.
std::string WithoutCredentials(std::string_view text);

}  // namespace bf

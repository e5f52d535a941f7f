// The language server's answers about an open document, as the protocol's JSON results: hover,
// completion, definition and document symbols (null where there is nothing to say).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "host/rembic/lsp_document.h"

nlohmann::json JsonSpan(const TextSpan& span);

nlohmann::json HoverAnswer(const std::string& uri, const std::string& text, TextSpot spot);
nlohmann::json CompletionAnswer(const std::string& uri, const std::string& text);
nlohmann::json DefinitionAnswer(const std::string& uri, const std::string& text, TextSpot spot);
nlohmann::json SymbolsAnswer(const std::string& text);

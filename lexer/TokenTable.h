#pragma once

// The token set, in one place. The class masks, the type enumeration, the printed names and the
// lexer's operator, symbol and keyword tables are all generated from these two lists, so that they
// cannot drift apart.

// X(Class, Mask): every token type carries exactly one class bit.
#define VASTREL_QZ_TOKEN_CLASSES(X) \
    X(Operator, 0x200)              \
    X(Keyword, 0x400)               \
    X(UserDefined, 0x800)           \
    X(Symbols, 0x1000)              \
    X(Misc, 0x2000)

// X(Type, Class, Offset, Spelling): the type's value is its class bit plus its offset, counted up
// from 0 within the class in this order. The spelling is the source text of the type, "" for the
// types whose text is the user's and for the end of the file. A spelling made of operator
// characters goes into the operator table ("=" among them, as operator runs are looked up whole),
// one symbol character into the symbol table, and letters into the keyword table.
#define VASTREL_QZ_TOKEN_TYPES(X)        \
    X(Add, Operator, 0, "+")             \
    X(Sub, Operator, 1, "-")             \
    X(Mul, Operator, 2, "*")             \
    X(Div, Operator, 3, "/")             \
    X(Mod, Operator, 4, "%")             \
    X(Eql, Operator, 5, "==")            \
    X(For, Keyword, 0, "for")            \
    X(While, Keyword, 1, "while")        \
    X(If, Keyword, 2, "if")              \
    X(ElseIf, Keyword, 3, "elif")        \
    X(Else, Keyword, 4, "else")          \
    X(Return, Keyword, 5, "return")      \
    X(FunctionDef, Keyword, 6, "func")   \
    X(StringLiteral, UserDefined, 0, "") \
    X(NumLiteral, UserDefined, 1, "")    \
    X(Identifier, UserDefined, 2, "")    \
    X(Assign, Symbols, 0, "=")           \
    X(Colon, Symbols, 1, ":")            \
    X(CloseBracket, Symbols, 2, "]")     \
    X(OpenBracket, Symbols, 3, "[")      \
    X(CloseBrace, Symbols, 4, "}")       \
    X(OpenBrace, Symbols, 5, "{")        \
    X(CloseParen, Symbols, 6, ")")       \
    X(OpenParen, Symbols, 7, "(")        \
    X(CloseCrocodile, Symbols, 8, ">")   \
    X(OpenCrocodile, Symbols, 9, "<")    \
    X(Comma, Symbols, 10, ",")           \
    X(End_of_file, Misc, 0, "")

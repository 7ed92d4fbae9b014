// The arithmetic a gate half offers on the diamonds collected so far. Shared by the gate
// planes that show and apply it and by the draw of a level's gate pairs.
#pragma once
#include <string>
#include <utility>

#include "platform/engine/enum_names.h"

namespace zv {

enum class OperationType : int { Add = 0, Subtract = 1, Divide = 2, Multiply = 3 };
ZV_ENUM_NAMES(OperationType, {OperationType::Add, "Add"}, {OperationType::Subtract, "Subtract"},
              {OperationType::Divide, "Divide"}, {OperationType::Multiply, "Multiply"});

struct Operation {
    OperationType type = OperationType::Add;
    float amount = 0;
};

using OperationPair = std::pair<Operation, Operation>;

// Add and multiply raise the count; subtract and divide lower it.
inline bool IsPositive(OperationType type) {
    return type == OperationType::Add || type == OperationType::Multiply;
}

// The amount as the sign shows it: shortest round-trip text, '.' as the decimal point.
std::string OperationAmountText(float amount);
// A multiplier kept in tenths: the nearest tenth, and its text with one decimal ("1.3").
float ToTenths(float value);
std::string TenthsText(float value);

}  // namespace zv

/*
 * Defines a one-integer struct whose value starts at zero by default.
 */
#pragma once
struct Model {
  int value = 0;
};

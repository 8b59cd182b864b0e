// Entry of corvalen-zidivur. Until the shell exists it only says which version it is.
#include <iostream>

int main() {
  std::cout << "Corvalen ZidiVur " << ZIDIVUR_VERSION << '\n';
  return 0;
}

// Keeps the unit-test support library non-empty while it has no other source.
namespace cliprow_test
{
int support_anchor = 0;
}

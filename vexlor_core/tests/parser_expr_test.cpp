#include <gtest/gtest.h>

#include "parser/tree.h"

namespace vexlor {
namespace {

Expr int_at(int64_t v, Span s) { return Expr(IntExpr{v}, s); }

TEST(TreeTest, TargetsAreMadeOnlyFromNamesPropertiesAndItems) {
    Span s{2, 3, 4};
    auto name = expr_to_target(Expr(NameExpr{"点数"}, s));
    ASSERT_TRUE(name.has_value());
    ASSERT_TRUE(std::holds_alternative<NameTarget>(*name));
    EXPECT_EQ(std::get<NameTarget>(*name).name, "点数");
    EXPECT_EQ(std::get<NameTarget>(*name).span, s);

    auto prop = expr_to_target(Expr(PropExpr{Expr(NameExpr{"a"}, s), "b", 1, 0}, s));
    ASSERT_TRUE(prop.has_value());
    ASSERT_TRUE(std::holds_alternative<PropTarget>(*prop));
    EXPECT_EQ(std::get<PropTarget>(*prop).name, "b");
    EXPECT_EQ(std::get<NameExpr>(std::get<PropTarget>(*prop).object.kind).name, "a");

    auto index = expr_to_target(Expr(IndexExpr{Expr(NameExpr{"list"}, s), int_at(2, s), 0}, s));
    ASSERT_TRUE(index.has_value());
    ASSERT_TRUE(std::holds_alternative<IndexTarget>(*index));
    EXPECT_EQ(std::get<IntExpr>(std::get<IndexTarget>(*index).index.kind).value, 2);

    EXPECT_FALSE(expr_to_target(int_at(5, s)).has_value());
    EXPECT_FALSE(expr_to_target(Expr(CallExpr{"f", {}}, s)).has_value());
    EXPECT_FALSE(expr_to_target(Expr(ParenExpr{Expr(NameExpr{"x"}, s)}, s)).has_value());
}

TEST(TreeTest, CopiesAreDeep) {
    Span s{1, 1, 2};
    Expr original(BinaryExpr{InfixOp::Add, int_at(1, s), int_at(2, s)}, s);
    Expr copy = clone_expr(original);
    std::get<IntExpr>(std::get<BinaryExpr>(copy.kind).left->kind).value = 99;
    EXPECT_EQ(std::get<IntExpr>(std::get<BinaryExpr>(original.kind).left->kind).value, 1);
}

TEST(TreeTest, HeightCountsTheDeepestPath) {
    Span s{1, 1, 2};
    EXPECT_EQ(int_at(1, s).height, 1u);
    Expr chain = int_at(0, s);
    for (int i = 0; i < 5; ++i) chain = Expr(BinaryExpr{InfixOp::Add, std::move(chain), int_at(1, s)}, s);
    EXPECT_EQ(chain.height, 6u);
    std::vector<std::optional<Expr>> slots;
    slots.emplace_back(std::nullopt);
    slots.emplace_back(clone_expr(chain));
    Expr call(BuiltinCallExpr{static_cast<Builtin>(5), std::move(slots), {}}, s);
    EXPECT_EQ(call.height, 7u);
    std::vector<TemplateSegment> segs;
    segs.push_back(LiteralSegment{"a"});
    segs.push_back(ExprSegment{std::move(chain)});
    EXPECT_EQ(Expr(TemplateExpr{std::move(segs), "\"a{...}\""}, s).height, 7u);
}

}  // namespace
}  // namespace vexlor

// Files the bundler loads as text.
declare module "*.vx" {
  const text: string;
  export default text;
}
declare module "*.svg" {
  const text: string;
  export default text;
}
declare module "*.css";

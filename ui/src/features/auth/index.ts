export { LoginScreen } from "./LoginScreen";
export { ResetScreen } from "./ResetScreen";
